// Jump points: the tick-size tables of the markets (for each market and instrument type, the price
// ranges and the price step in each). Right after the trading account has logged in, a worker fetches
// them per market letter ("S" securities, "F" futures, "O" options) in versions, keeps each letter's
// newest answer in ".\DAT\JumpPoint\<letter>_JumpPoint.json" and its version in
// [StockJumpPointVerInfo] (UpdateNotes.h), and builds the three process-wide tables that the main
// window steps order prices with and hands to the plug-in views.
//
// Every operation returns an empty text on success and otherwise the message to show (the login
// window shows it and ends the program). A request that fails, or an answer that is not JSON, is
// answered from the local file when there is one; only when there is none is it reported.
#pragma once

#include <rapidjson/fwd.h>

#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/String.h"

// One price range: from `from` to `to`, prices step by `tick` ten-thousandths of the price unit.
struct JumpPointRule {
    double from = 0;
    double to = 0;
    int tick = 0;
};

// One table: its name ("01A" for market 01 type A; the type alone for futures and options) and its
// ranges in answer order.
struct JumpPointEntry {
    CString key;
    std::vector<JumpPointRule> rules;
};

// The three process-wide tables: markets "01", "02" and "06" (securities), "03" (futures) and "04"
// (options). A newer table replaces the one of the same name; entries of other markets are dropped.
struct JumpPointTables {
    std::vector<JumpPointEntry> StockJumpPoints;
    std::vector<JumpPointEntry> FutureJumpPoints;
    std::vector<JumpPointEntry> OptionJumpPoints;
};

// The process's tables (created on first use, never destroyed), read under a shared lock; readers
// that keep a table beyond the call copy it.
template <class F>
auto ReadJumpPointTables(F&& reader);

// The tables a market type uses, by its first two characters: "03" futures, "04" options, anything
// else securities.
const std::vector<JumpPointEntry>& JumpPointsForMarketType(const JumpPointTables& tables, const CString& marketType);
// The table of that name in `entries`, or null.
const JumpPointEntry* FindJumpPointEntry(const std::vector<JumpPointEntry>& entries, const CString& key);

// POST "/v2/getJumpPoint" to the API server in use (shared HTTPS client, UTF-8), body
// {"pid","type","ver"} with the letter and its stored version, and apply the answer.
CString HttpGetJumpPoint(const CString& letter);
// The queued-channel request (api 208, version 4, body {"pid","ver","t"}; the letter is not sent).
CString TCPZRNGetJumpPoint(const CString& letter);

// Applies an answer (UTF-8 JSON) for the letter: "00000" is saved as the letter's file; any other
// code is answered from the file when it can be read, else "80009" asks once more for the full
// tables (version reset to zeros): the queued channel for securities, the HTTPS request, which names
// the market, for futures ("F") and options ("O"); another code gives the message
// "更新<market>跳動點發生錯誤 錯誤類型(<message>) 錯誤代碼(<code>)". The answer's (or the file's) "ver"
// becomes the stored version only when that document is in the file; its "data" updates the tables.
CString UpdateJumpPointFiles(const CString& letter, std::string_view answer);

// The letter's file, ".\DAT\JumpPoint\<letter>_JumpPoint.json" (in the program folder), and folder.
CString JumpPointFilePath(const CString& letter);
CString JumpPointFolderPath();

// Reads the file into `document`: false when it cannot be read or is not a JSON object.
bool LoadJumpPointFile(rapidjson::Document& document, const CString& path);
// Writes the document as compact JSON (UTF-8), making the folder (and its parent) when missing.
// False when the file could not be written.
bool SaveJumpPointFile(const rapidjson::Document& document, const CString& path, const CString& folder);

namespace service {

// The price step of a rule's "u" in ten-thousandths: (1 - trunc(-100000 u)) / 10 in integer arithmetic,
// exactly u x 10000 for a u of at most four decimals. Held to the int range; a "u" that is not a number
// gives 0, as a missing one does.
int JumpPointTick(double u);

// For tests: empty tables.
void ResetJumpPointTablesForTesting();

// The lock and the tables behind ReadJumpPointTables.
JumpPointTables& JumpPointTablesUnlocked();
std::shared_mutex& JumpPointTablesMutex();

}  // namespace service

template <class F>
auto ReadJumpPointTables(F&& reader) {
    std::shared_lock lock(service::JumpPointTablesMutex());
    return std::forward<F>(reader)(static_cast<const JumpPointTables&>(service::JumpPointTablesUnlocked()));
}
