// What the local service answers over HTTPS:
//   - the service API paths, each answered from a file below "<fixtures>/https" (the table in
//     HttpsEndpoints.cpp; adding a path is one line there and one fixture file);
//   - "/cdn/<path>": the files below "<fixtures>/cdn", for the update and product-tree downloads;
//   - "/web/<path>": the pages below "<fixtures>/web" for the program's embedded browsers
//     (Traditional Chinese text, a link, a download, pseudo-addresses from a broker's page and from
//     a frame of another site inside it), and the help, video, password and announcement pages that
//     a program folder's links point at; "/web/redirect?to=<address>" answers 302 to the address
//     (a relative one, or https only; anything else is refused with 400);
//   - "/news/<path>": the news site below "<fixtures>/news": "list.json" lists the headlines
//     ({"code":"00000","list":[{"id","t","sdt"}]}, newest first) and "<id>.html" is each article;
//   - the crash reporter's "/exception" and "/feedback" (form posts) and "/upload" (multipart dump
//     upload), answered {"code":"0000","message":"OK"} (the first `failedUploads` uploads are refused
//     with {"code":"0001"}); what they received is in the request records and, in short, in the log
//     (never the name, phone or e-mail of a feedback).
#pragma once

#include <functional>
#include <string>

#include "devservice/HttpsServer.h"

namespace devservice {

constexpr char kCdnPrefix[] = "/cdn";
constexpr char kWebPrefix[] = "/web";
constexpr char kNewsPrefix[] = "/news";

// `log` (may be empty) receives one line per usage-time report, "usage time: <body>", the service's
// record of what the program reported.
void InstallServiceEndpoints(HttpsServer& server, const std::string& fixtureFolder,
                             const std::function<void(const std::string&)>& log = {}, int failedUploads = 0);
// The three crash-report paths alone.
void InstallCrashReportEndpoints(HttpsServer& server, const std::function<void(const std::string&)>& log,
                                 int failedUploads);

}  // namespace devservice
