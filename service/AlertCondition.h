// Alert conditions: the price-alert conditions, market groupings and notification choices that the
// quote module offers, fetched from the service in versions during the update steps. The newest
// "00000" answer is kept in "DAT\AlertCondition\AlertCondition.json" and its version in
// [AlertSetting] "Condition_Version" (UpdateNotes.h); the process-wide ZRN::AlertCondition, which the
// quote module receives by reference, is filled from it.
//
// The record's layout is part of the plug-in interface like that of ZRN::_ZRN: member order and
// types are fixed. The process's record is written under the service-records lock (ZRN.h).
#pragma once

#include <rapidjson/fwd.h>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/String.h"
#include "service/ZRN.h"

namespace ZRN {

struct AlertConditionItem {
    int kind_of_unit = 0;  // 0 no unit, 2 the unit "HH:MM", 1 any other unit
    CString id;
    CString code;
    CString name;
    CString desc;
    CString unit;
    CString it;
};

struct AlertGroup {
    CString code;
    CString name;
    std::vector<std::pair<CString, CString>> items;  // (condition id, that condition's code)
};

struct AlertNotify {
    CString display;
    CString desc;
    CString def;
    CString value;
    int value_number = 0;  // "value" read as a decimal int
};

struct AlertCondition {
    CString spare_text1;                                   // never written by the shell
    CString spare_text2;                                   // never written by the shell
    CString ver;                                           // "ver" of the conditions in force
    std::map<CString, std::map<CString, int>> market_map;  // "mid" to market-type key to market index
    std::map<int, std::vector<AlertGroup>> groups;         // market index to its groups
    std::map<CString, AlertConditionItem> conditions;      // by "id"
    std::map<int, AlertNotify> notifies;                   // by value_number
};

// The process's record (created on first use, never destroyed). Reach it through the helpers below;
// the reference is for the quote module's export, which receives it in place.
AlertCondition& GetAlertCondition();

template <class F>
auto ReadAlertCondition(F&& reader) {
    std::shared_lock lock(ServiceRecordsMutex());
    return std::forward<F>(reader)(static_cast<const AlertCondition&>(GetAlertCondition()));
}

template <class F>
auto WriteAlertCondition(F&& writer) {
    std::unique_lock lock(ServiceRecordsMutex());
    return std::forward<F>(writer)(GetAlertCondition());
}

}  // namespace ZRN

// POST "/v1/getAlert" to the API server in use (shared HTTPS client, UTF-8), body {"pid","ver"} with
// the stored condition version, and apply the answer to the process's record: "00000" replaces the
// record and saves the answer as the local file; "80009" keeps the record, or, when nothing was loaded
// in this process yet, loads the local file. When that file is missing or refused the stored version
// is reset and the whole set asked for once more, so that no version is left naming a file that is
// not there (with the zero version already sent, it fails). A failed transfer gives the code "899"
// and the HTTPS client's error text in `error`; failures are logged ("[Patch]" lines at 'E').
bool HttpGetAlert(CString& code, CString& error);

// The same request on the queued channel (api 206, version 2, body {"pid","ver","t"}), without log
// lines. A failed channel, or an answer whose code is refused, gives false with the channel's status as
// a decimal number in `error`; an answer that is not JSON gives false and leaves `error` as it was.
bool TCPZRNGetAlert(CString& code, CString& error);

// Fills `record` from an alert answer or file document. The code comes from "code": anything other
// than "00000" and "80009" (a missing code included) is false; "80009" is true without reading.
// "00000" replaces everything the record holds except its two spare texts, then reads "ver",
// "condition", "markets" (market types "a-b" give every type from a to b as two digits) and
// "notify". A group item that names no known condition is left out of its group.
bool ParseAlertCondition(ZRN::AlertCondition& record, const rapidjson::Value& document, CString& code);

// Writes the document as compact JSON to "DAT\AlertCondition\AlertCondition.json" (making the
// folders that are missing), then [AlertSetting] "Condition_Version" = `version`. False, with a log
// line and the version left as it was, when the file cannot be written.
bool SaveAlertConditionFile(const CString& version, const rapidjson::Document& document);

// Reads the local file into `document`: false when it cannot be read or is not a JSON object.
bool ValidateAlertConditionFile(rapidjson::Document& document);

// The path of the local file, "<program folder>\DAT\AlertCondition\AlertCondition.json".
CString AlertConditionFilePath();
