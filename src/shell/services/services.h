#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

// What each subsystem answers when asked for it. Declared beside each service interface:
// `static std::shared_ptr<T> makeDefault()` gives the least the service can do (fail cleanly or
// do nothing) until its owner registers the real one.
template <class T> struct ServiceDefault;

// The registry through which a subsystem reaches one later in the layer order. Each subsystem's
// install() registers its implementations; until then get<T>() answers the default.
class Services {
public:
    template <class T> static T& get()
    {
        auto& slot = registry()[std::type_index(typeid(T))];
        if (!slot)
            slot = std::static_pointer_cast<void>(ServiceDefault<T>::makeDefault());
        return *static_cast<T*>(slot.get());
    }

    // The shared pointer for callers that outlive a replacement.
    template <class T> static std::shared_ptr<T> shared()
    {
        get<T>();
        return std::static_pointer_cast<T>(registry()[std::type_index(typeid(T))]);
    }

    template <class T> static void set(std::shared_ptr<T> service)
    {
        registry()[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(service));
    }

    // Tests: every service back to its default.
    static void resetForTests() { registry().clear(); }

private:
    static std::unordered_map<std::type_index, std::shared_ptr<void>>& registry();
};
