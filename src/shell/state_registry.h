// Application-wide values, one per type, looked up by type.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace shell {

class StateRegistry {
public:
    // Refused (false) when a value of the same type is already registered.
    template <class T>
    bool manage(std::unique_ptr<T> value) {
        return values_.try_emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
    }

    template <class T>
    T* try_get() const {
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
