// One ZRN connection of the local service: reads request frames, derives the session key from the
// key request, and answers every other request from the fixture folder, misbehaving as told.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "devservice/AccountLockout.h"
#include "devservice/DevService.h"
#include "devservice/Fixtures.h"
#include "devservice/OtpCodes.h"
#include "devservice/Transport.h"

namespace devservice {

// What every connection of one service shares.
struct ZrnServiceState {
    explicit ZrnServiceState(const Options& options)
        : fixtures(options.fixtureFolder),
          log(options.log),
          misbehaviour(options.misbehaviour),
          replyFlag(options.replyFlag) {}

    void Log(const std::string& line) const {
        if (log) log(line);
    }
    void Record(ReceivedRequest request);
    std::vector<ReceivedRequest> Received() const;
    // The service's addresses, set once its listeners run, and an answer with them filled in.
    void SetFixtureValues(FixtureValues values);
    std::string Expand(std::string answer) const;

    FixtureFolder fixtures;
    Transport::LogFunction log;
    std::atomic<Misbehaviour> misbehaviour;
    std::atomic<uint8_t> replyFlag;
    // The demo member's SMS codes (OtpCodes.h) and the count of wrong passwords (AccountLockout.h).
    OtpCodes otpCodes;
    AccountLockout accountLockout;

private:
    mutable std::mutex mutex_;
    std::deque<ReceivedRequest> received_;
    FixtureValues fixtureValues_;
};

// Serves one connection of `channel`: requests are answered one after another, in the order they
// came, from the channel's fixtures.
boost::asio::awaitable<void> RunZrnSession(std::unique_ptr<Transport> transport, std::shared_ptr<ZrnServiceState> state,
                                           ZrnChannel channel);

}  // namespace devservice
