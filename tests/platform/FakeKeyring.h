// A desktop keyring of the test's own (platform/Keyring.h): it answers or not, keeps its items in
// memory, may be locked, and records the threads that asked it.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Keyring.h"

// An in-memory store of named secrets, steered by two switches. Both start as false, so until
// SetAnswers(true) each lookup gives kUnavailable and each store fails. Lookup and Store note the
// calling thread before they check a switch, so refused calls are recorded too; the methods that
// set up or inspect the store record nothing. One mutex guards the switches, the items and the
// callers, so threads may overlap.
class FakeKeyring final : public platform::Keyring {
public:
    platform::KeyringStatus Lookup(std::string_view name, std::string* secret) override {
        std::lock_guard<std::mutex> lock(mutex_);
        callers_.push_back(std::this_thread::get_id());
        if (!answers_) return platform::KeyringStatus::kUnavailable;
        auto item = items_.find(std::string(name));
        // A missing name is reported before the lock is looked at: a locked keyring says kMissing
        // for an unknown name and kUnavailable for one it holds.
        if (item == items_.end()) return platform::KeyringStatus::kMissing;
        if (locked_) return platform::KeyringStatus::kUnavailable;
        *secret = item->second;
        return platform::KeyringStatus::kFound;
    }
    bool Store(std::string_view name, std::string_view, std::string_view secret) override {
        std::lock_guard<std::mutex> lock(mutex_);
        callers_.push_back(std::this_thread::get_id());
        if (!answers_ || locked_) return false;
        items_[std::string(name)] = std::string(secret);
        return true;
    }

    void SetAnswers(bool answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_ = answers;
    }
    void SetLocked(bool locked) {
        std::lock_guard<std::mutex> lock(mutex_);
        locked_ = locked;
    }
    // A copy made under the mutex, so the caller can read it while other threads store.
    std::map<std::string, std::string> Items() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    void SetItem(const std::string& name, const std::string& secret) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_[name] = secret;
    }
    std::vector<std::thread::id> Callers() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return callers_;
    }

private:
    mutable std::mutex mutex_;
    bool answers_ = false;
    bool locked_ = false;
    std::map<std::string, std::string> items_;
    std::vector<std::thread::id> callers_;
};
