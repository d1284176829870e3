/*
 * Wraps one owning pointer, so an empty value costs a null pointer and a present one a heap
 * allocation. Constructors and assignments leave the object in one of two states, null or sole
 * owner of a T, and the accessors read that pointer directly. Copying allocates a fresh T, while
 * moving hands the pointer over and leaves the source empty, unlike std::optional, whose
 * moved-from object still counts as holding a value.
 */
#pragma once

#include <memory>
#include <optional>
#include <utility>

// An optional value kept on the heap: a record holds only a pointer while it has none. For a
// large member most records leave empty (a library's thousands of records each pay for it
// otherwise). Copies are deep and compare by value, as std::optional's.
template <typename T> class WHeapOptional {
public:
    WHeapOptional() = default;
    WHeapOptional(std::nullopt_t) { }
    WHeapOptional(const T& value)
        : m_value(std::make_unique<T>(value))
    { }
    WHeapOptional(T&& value)
        : m_value(std::make_unique<T>(std::move(value)))
    { }
    WHeapOptional(const std::optional<T>& value)
        : m_value(value ? std::make_unique<T>(*value) : nullptr)
    { }
    // Only the contained T is moved out; the caller's optional still reports a value afterwards,
    // in its moved-from state.
    WHeapOptional(std::optional<T>&& value)
        : m_value(value ? std::make_unique<T>(std::move(*value)) : nullptr)
    { }
    WHeapOptional(const WHeapOptional& other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr)
    { }
    WHeapOptional(WHeapOptional&& other) noexcept = default;

    WHeapOptional& operator=(const WHeapOptional& other)
    {
        // Without this test a self-assignment would allocate a second copy and invalidate
        // references to the held value.
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    WHeapOptional& operator=(WHeapOptional&& other) noexcept = default;
    WHeapOptional& operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }
    WHeapOptional& operator=(const T& value)
    {
        // The new T is built before the old one is released, so `value` may refer to the held
        // object, and a copy that throws leaves the old value in place.
        m_value = std::make_unique<T>(value);
        return *this;
    }
    WHeapOptional& operator=(T&& value)
    {
        m_value = std::make_unique<T>(std::move(value));
        return *this;
    }
    WHeapOptional& operator=(const std::optional<T>& value) { return *this = WHeapOptional(value); }
    WHeapOptional& operator=(std::optional<T>&& value) { return *this = WHeapOptional(std::move(value)); }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }

    // The caller must know there is a value: operator* and operator-> do not check, while value()
    // throws when empty.
    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }
    T& value()
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    const T& value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    template <typename U> T value_or(U&& fallback) const
    {
        return m_value ? *m_value : static_cast<T>(std::forward<U>(fallback));
    }

    template <typename... Args> T& emplace(Args&&... args)
    {
        // As in the assignments, the old value lives until the new one is built, so the arguments
        // may refer to it.
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    void reset() { m_value.reset(); }

    operator std::optional<T>() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const WHeapOptional& a, const WHeapOptional& b)
    {
        // With a value on both sides T decides; otherwise the pointers are compared, and since at
        // least one is null they are equal only when both are.
        return a.m_value && b.m_value ? *a.m_value == *b.m_value : a.m_value == b.m_value;
    }
    friend bool operator==(const WHeapOptional& a, std::nullopt_t) { return !a.m_value; }
    friend bool operator==(const WHeapOptional& a, const std::optional<T>& b)
    {
        return a.m_value && b ? *a.m_value == *b : a.has_value() == b.has_value();
    }

private:
    std::unique_ptr<T> m_value;
};
