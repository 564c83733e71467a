// The utility library's one look at a widget: whether it is of a kind that reacts to a tap. The
// widget framework sits above this library, so the test takes any widget type that carries the
// 8-bit kind byte its constructors set (`kind`), instead of naming the framework's base class.
#pragma once

#include <cstdint>

// Kind bytes of the clickable widget classes.
constexpr uint8_t kWidgetKindButton = 1;
constexpr uint8_t kWidgetKindExecButton = 2;
constexpr uint8_t kWidgetKindThumbnail = 20;

constexpr bool IsClickableWidgetKind(uint8_t kind) {
    return kind == kWidgetKindButton || kind == kWidgetKindExecButton || kind == kWidgetKindThumbnail;
}

// The widget itself when it is a button, an exec button or a thumbnail; null otherwise or for null.
template <class Widget> Widget* AsClickableWidget(Widget* widget) {
    if (widget == nullptr) return nullptr;
    return IsClickableWidgetKind(static_cast<uint8_t>(widget->kind)) ? widget : nullptr;
}
