#pragma once

#include <functional>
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
        const std::type_index type(typeid(T));
        auto& slot = registry()[type];
        if (!slot) {
            // A service registered to be built on first use (a state holder that needs what the
            // start-up steps prepared) is built now; otherwise the default answers.
            const auto pending = factories().find(type);
            if (pending != factories().end()) {
                const std::function<std::shared_ptr<void>()> build = std::move(pending->second);
                factories().erase(pending);
                slot = build();
            }
            if (!slot)
                slot = std::static_pointer_cast<void>(ServiceDefault<T>::makeDefault());
        }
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
        factories().erase(std::type_index(typeid(T)));
        registry()[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(service));
    }

    // The service is built by `build` on its next lookup; the one registered so far is dropped.
    template <class T> static void setLazy(std::function<std::shared_ptr<T>()> build)
    {
        const std::type_index type(typeid(T));
        registry().erase(type);
        factories()[type] = [build = std::move(build)]() { return std::static_pointer_cast<void>(build()); };
    }

    // Tests: every service back to its default.
    static void resetForTests()
    {
        registry().clear();
        factories().clear();
    }

private:
    static std::unordered_map<std::type_index, std::shared_ptr<void>>& registry();
    static std::unordered_map<std::type_index, std::function<std::shared_ptr<void>()>>& factories();
};
