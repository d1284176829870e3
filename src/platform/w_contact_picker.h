#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

// The system's contact picker, asked for one phone number.
class WContactPicker {
public:
    virtual ~WContactPicker() = default;
    virtual bool isAvailable() const = 0;
    // The picked contact's selected number as the address book writes it; none when nothing was
    // picked.
    virtual QCoro::Task<std::optional<QString>> pickPhoneNumber() = 0;
};

// No system contact picker exists here: never available, and nothing is ever picked.
class WUnavailableContactPicker : public WContactPicker {
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<std::optional<QString>> pickPhoneNumber() override { co_return std::nullopt; }
};
