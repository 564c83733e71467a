// The cancel state a type-ahead worker shares with the sources it runs: a copy sees the state of the
// handle it was copied from, so cancelling the worker's handle stops a source in the middle of its
// work. This is the narrow view the workers need of a progress handle; the state lives in one shared,
// reference-counted record.
#pragma once

#include <atomic>
#include <cstdint>

class TypeAheadProgress {
public:
    TypeAheadProgress() = default;
    ~TypeAheadProgress() { Drop(); }
    TypeAheadProgress(const TypeAheadProgress&) = delete;
    TypeAheadProgress& operator=(const TypeAheadProgress&) = delete;

    // Gives this handle a state of its own, not shared with anyone yet. 0 when it cannot be allocated:
    // the handle then never reports a cancel.
    int CreateAnonymous();
    // Shares other's state (dropping its own); nothing when other has none.
    void Assign(const TypeAheadProgress& other);

    void Cancel();
    void ClearCancel();
    bool IsCancelled() const;
    bool HasState() const { return m_state != nullptr; }

private:
    struct State;
    void Drop();

    State* m_state = nullptr;
};
