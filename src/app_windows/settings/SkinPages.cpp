/*
 * Fills the skin list from the add-on folders on disk and turns the chosen row back into stored
 * directory settings. PopulateSkinList and ApplySkin share no variables: the row text and the
 * configuration store carry the state between them. Both build their paths through Joined, so
 * separators are handled in one place. Applying runs in a fixed order: settings first, then the
 * image cache, then the reload of the interface.
 */
#include "app_windows/settings/SkinPages.h"

#include "config/ConfigStore.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/OwnedPtrArray.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

using namespace WidgetState;

namespace {

constexpr const char16_t* kDefaultSkin = u"Default";
constexpr const char16_t* kSkinsFolder = u"skins";
constexpr const char16_t* kImagesFolder = u"skin";
constexpr const char16_t* kDocumentsFolder = u"uiconfig";

// A null page gives null, so the handlers test just the result and go on without the widget.
QorWidget* Find(QorWidget* page, const char16_t* name) {
    if (page == nullptr) return nullptr;
    CWideString key;
    key.Assign(name);
    return page->FindChild(key, true);
}

// Without a store the result is an empty text, not an error.
CWideString Directory(const char* name) {
    CWideString out;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(name, out, false);
    return out;
}

// "C:\data" and "skins" give "C:\data\skins"; a folder that already ends in a separator gets no
// second one.
CWideString Joined(const CWideString& folder, const char16_t* name) {
    CWideString out = WithTrailingSeparator(folder);
    out.Append(name);
    return out;
}

// Lower case with one kind of separator, for finding a folder name inside a path.
std::u16string Folded(const CWideString& text) {
    // Only the letters A to Z are lowered, so "Skins/Blue" becomes "skins\blue" while an accented
    // capital has to match exactly.
    std::u16string out(text.GetBuffer(), text.GetLength());
    for (char16_t& c : out) {
        if (c == u'/') c = u'\\';
        else if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    }
    return out;
}

void SkinFolders(OwnedPtrArray<CWideString>& names) {
    const CWideString skins = Joined(Directory("GlobalAddonDir"), kSkinsFolder);
    File_FindFiles(skins, CWideString(), CWideString(), names, nullptr, kFindDirectories, nullptr);
}

} // namespace

CWideString WithTrailingSeparator(const CWideString& folder) {
    CWideString out = folder;
    const uint32_t n = out.GetLength();
    if (n > 0 && (out.GetBuffer()[n - 1] == u'\\' || out.GetBuffer()[n - 1] == u'/')) return out;
    // The separator the folder is written with already; a backslash for one without any.
    const bool slashes = out.Find(u"/") >= 0 && out.Find(u"\\") < 0;
    // A mixed path such as "a/b\c" gets the backslash too, and an empty one becomes a lone "\".
    out.Append(slashes ? u"/" : u"\\");
    return out;
}

int32_t PopulateSkinList(QorWidget*, QorWidget* page) {
    OwnedPtrArray<CWideString> folders;
    SkinFolders(folders);
    QorWidget* list = Find(page, u"skinlist");
    if (list != nullptr) {
        if (list->DataSource() == nullptr) list->CreateDataSource();
        if (UIDataSource* source = list->DataSource()) {
            // One refresh for the whole list.
            DataSourceUpdateGuard batch(1, list);
            source->ClearRows();
            DSItem item;
            item.text[0].Assign(kDefaultSkin);
            source->AddRow(item);
            for (uint32_t i = 0; i < folders.Count(); ++i) {
                const CWideString& name = *folders.GetAt(i);
                // The selection loop below skips by the same test. Keep the two alike, or it could
                // look for a name that has no row.
                if (name.IsEmpty() || name.GetBuffer()[0] == u'.') continue;
                item.text[0] = name;
                source->AddRow(item);
            }
        }
    }
    if (QorWidget* apply = Find(page, u"applyskin")) apply->SetState(kDisabled, folders.Count() == 0);
    if (list == nullptr) return 0;
    // With "D:\Add\skins\Blue\skin\" as the current folder and "Blue" as the name, "blue\skin" is
    // searched for in "d:\add\skins\blue\skin\" and found. The first folder that matches is
    // selected.
    const std::u16string current = Folded(Directory("SkinDir"));
    for (uint32_t i = 0; i < folders.Count(); ++i) {
        const CWideString& name = *folders.GetAt(i);
        if (name.IsEmpty() || name.GetBuffer()[0] == u'.') continue;
        const std::u16string wanted = Folded(Joined(name, kImagesFolder));
        if (current.find(wanted) != std::u16string::npos) {
            list->SelectRowByText(name);
            return 0;
        }
    }
    CWideString fallback;
    fallback.Assign(kDefaultSkin);
    list->SelectRowByText(fallback);
    return 0;
}

int32_t ApplySkin(QorWidget*, QorWidget* page) {
    QorWidget* list = Find(page, u"skinlist");
    if (list == nullptr) return 0;
    const int32_t row = list->GetSelectedIndex();
    if (row < 0) return 0;
    // The choice is read as text rather than as an index, so it does not depend on the order in
    // which the folders were listed.
    const CWideString name = list->GetRowText(row);
    CWideString base;
    if (name.EqualsText(kDefaultSkin)) {
        // The built-in skin has no folder under "skins"; its image and document folders are looked
        // for directly in the runtime directory.
        base = WithTrailingSeparator(Directory("RuntimeDir"));
    } else {
        // A row's text is a folder's name as listed; one that would climb out of the skins folder is none.
        if (name.IsEmpty() || name.Find(u"\\") >= 0 || name.Find(u"/") >= 0 || name.EqualsText(u"..")) return 0;
        base = WithTrailingSeparator(Joined(Joined(Directory("GlobalAddonDir"), kSkinsFolder), name.GetBuffer()));
    }
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return 0;
    const CWideString images = Joined(base, kImagesFolder);
    // Each of the two folders is tested by itself, so a skin may bring images, documents or both.
    if (DirectoryExists(images.GetBuffer())) {
        store->SetUserDirectory("SkinDir", WithTrailingSeparator(images));
        if (ImageCache* cache = GetImageCache()) {
            cache->ResetImageDirectories();
            cache->SetDisplayClass();
        }
    }
    const CWideString documents = Joined(base, kDocumentsFolder);
    if (DirectoryExists(documents.GetBuffer())) store->SetUserDirectory("UIConfigDir", WithTrailingSeparator(documents));
    // The reload comes last, once both settings are stored and the cache has been reset.
    if (GuiRoot* root = GetGuiRoot()) root->ReloadUserInterface();
    return 0;
}
