#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

// The registry through which a subsystem reaches one later in the layer order. Each subsystem's
// install() registers its implementations before anything asks for them; asking for one nobody
// registered is a fault of the start-up, not a state the app answers.
class Services {
public:
    template <class T> static T& get()
    {
        const std::type_index type(typeid(T));
        auto& slot = registry()[type];
        if (!slot) {
            // A service registered to be built on first use (a state holder that needs what the
            // start-up steps prepared) is built now.
            const auto pending = factories().find(type);
            if (pending != factories().end()) {
                const std::function<std::shared_ptr<void>()> build = std::move(pending->second);
                factories().erase(pending);
                slot = build();
            }
            if (!slot)
                slot = missing(type);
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

    // Tests: every service back to unregistered.
    static void resetForTests()
    {
        registry().clear();
        factories().clear();
    }

    // Tests that install only the subsystems under test answer the rest with stand-ins of their own.
    using StandIns = std::function<std::shared_ptr<void>(std::type_index)>;
    static void setStandInsForTests(StandIns standIns);

private:
    static std::shared_ptr<void> missing(std::type_index type);
    static std::unordered_map<std::type_index, std::shared_ptr<void>>& registry();
    static std::unordered_map<std::type_index, std::function<std::shared_ptr<void>()>>& factories();
};
