// A pending call of the event loop, as the backend's engine starts it.
#pragma once

namespace shell {

// Destroying the handle cancels the call if it has not come yet.
class Timer {
public:
    virtual ~Timer() = default;
};

}  // namespace shell
