#pragma once

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

// Device areas that a feature adds on its own, without editing Device or the backends'
// device classes. A backend file registers its implementation of an area interface for one
// kind of device:
//
//     // platform/sim/SimAudio.cpp
//     ZV_REGISTER_DEVICE_AREA(SimDevice, Audio, SimAudio);
//
// and the logic asks the device for the interface: `device().area<platform::Audio>()`.
// Tests of the simulated device may ask for the implementation (`device.area<SimAudio>()`):
// both names give the one object, made on first use and kept until the device goes.
// The backend's CMake file adds the source with zarvel_device_area(), which keeps the
// registration linked in (see HACKING.md).
namespace zarvel::platform {

// The implementations registered for one kind of device (SimDevice, LinuxDevice).
template <typename Backend>
class DeviceAreaCatalog {
public:
    // A made area: its owner, and the object seen as each type it is registered under.
    struct Made {
        std::shared_ptr<void> owner;
        std::vector<std::pair<std::type_index, void*>> views;
    };
    using Maker = std::function<Made(Backend&)>;

    static DeviceAreaCatalog& shared()
    {
        static DeviceAreaCatalog catalog;
        return catalog;
    }

    template <typename Interface, typename Implementation>
    void add()
    {
        static_assert(std::is_base_of_v<Interface, Implementation>, "an area implements its interface");
        auto maker = std::make_shared<Maker>([](Backend& device) {
            std::shared_ptr<Implementation> made;
            if constexpr (std::is_constructible_v<Implementation, Backend&>)
                made = std::make_shared<Implementation>(device);
            else
                made = std::make_shared<Implementation>();
            Interface* asInterface = made.get();
            return Made{made,
                        {{std::type_index(typeid(Interface)), asInterface},
                         {std::type_index(typeid(Implementation)), made.get()}}};
        });
        makers_[std::type_index(typeid(Interface))] = maker;
        makers_[std::type_index(typeid(Implementation))] = maker;
    }

    const Maker* find(std::type_index type) const
    {
        auto found = makers_.find(type);
        return found == makers_.end() ? nullptr : found->second.get();
    }

private:
    std::map<std::type_index, std::shared_ptr<Maker>> makers_;
};

// One device's live areas. The backend device holds it as its last member, so that the
// areas go before the device's own parts (log, notifications) that they use.
template <typename Backend>
class DeviceAreas {
public:
    explicit DeviceAreas(Backend& device) : device_(device) {}
    DeviceAreas(const DeviceAreas&) = delete;
    DeviceAreas& operator=(const DeviceAreas&) = delete;
    ~DeviceAreas()
    {
        // The latest made goes first: it may use an area made before it.
        while (!owners_.empty())
            owners_.pop_back();
    }

    // The area registered under the type, made on first use; none when this kind of device
    // has no implementation of it.
    void* find(std::type_index type)
    {
        if (auto live = views_.find(type); live != views_.end())
            return live->second;
        const auto* maker = DeviceAreaCatalog<Backend>::shared().find(type);
        if (!maker)
            return nullptr;
        auto made = (*maker)(device_);
        owners_.push_back(std::move(made.owner));
        for (const auto& [key, view] : made.views)
            views_[key] = view;
        return views_.at(type);
    }

private:
    Backend& device_;
    std::vector<std::shared_ptr<void>> owners_;
    std::map<std::type_index, void*> views_;
};

template <typename Backend, typename Interface, typename Implementation>
struct DeviceAreaRegistration {
    DeviceAreaRegistration() { DeviceAreaCatalog<Backend>::shared().template add<Interface, Implementation>(); }
};

}  // namespace zarvel::platform

// Registers Implementation as the Backend device's Interface area. Use it once per
// implementation, at namespace scope of the implementation's source file. The extern "C"
// anchor is the symbol zarvel_device_area() asks the linker to keep, which pulls the file
// (and its registration) out of the static library.
#define ZV_REGISTER_DEVICE_AREA(Backend, Interface, Implementation)                             \
    extern "C" const char zarvel_area_anchor_##Implementation = 0;                              \
    static const ::zarvel::platform::DeviceAreaRegistration<Backend, Interface, Implementation> \
        zvDeviceArea_##Implementation
