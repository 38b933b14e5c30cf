/*
 * Turns pairs of option and value into changes to Options, and builds the usage text.
 * ParseCommandLine walks the arguments once from the left, so a later option overrides an earlier
 * one. Each value is stored as soon as it passes its check, so an error further on leaves the
 * earlier changes in place. Numbers go through ParseInt with a range for each option, while files,
 * folders and the bind address are stored without a check here.
 */
#include "devservice/CommandLine.h"

#include <charconv>

namespace devservice {

namespace {

// Writes the value only on success; a refused text leaves it as it was.
bool ParseInt(const std::string& text, int low, int high, int* value) {
    int parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must be the number: "80x" stops at the x and is refused, as are an empty
    // text, a leading space or plus sign, and a number too large for int.
    if (ec != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// The port that a port option sets, or null for any other name.
int* PortOption(const std::string& name, Options& options) {
    // The pointer leads into the caller's options, so the caller can check the range first and
    // then write through it.
    if (name == "--zrn-port") return &options.zrnPort;
    if (name == "--zrn-tls-port") return &options.zrnTlsPort;
    if (name == "--tolm-port") return &options.tolmPort;
    if (name == "--tolm-tls-port") return &options.tolmTlsPort;
    if (name == "--https-port") return &options.httpsPort;
    return nullptr;
}

}  // namespace

// The defaults named here are only text; the real ones are in the Options the caller passes in, so
// both must change together.
std::string UsageText() {
    return "usage: devservice [options]\n"
           "  --fixtures DIR      the fixture folder (default: \"fixtures\" beside the program)\n"
           "  --bind ADDRESS      the loopback address to listen on (default 127.0.0.1)\n"
           "  --zrn-port N        the plain ZRN port; 0 takes a free port, -1 switches it off (default 0)\n"
           "  --zrn-tls-port N    the ZRN port over TLS; 0 takes a free port, -1 switches it off (default 0)\n"
           "  --tolm-port N       the login-server channel's plain port; 0 free, -1 off (default 0)\n"
           "  --tolm-tls-port N   the login-server channel's port over TLS; 0 free, -1 off (default 0)\n"
           "  --https-port N      the HTTPS port (API, downloads, crash reports); 0 free, -1 off (default 0)\n"
           "  --probe-port N      the probe port of the connection check; 0 free, -1 off (default 0)\n"
           "  --probe MODE        how the probe port answers: echo, split-echo, silent, close (default echo)\n"
           "  --cert FILE         the server certificate, PEM (default: certs/server.crt beside the program)\n"
           "  --key FILE          its private key, PEM (default: certs/server.key beside the program)\n"
           "  --misbehave MODE    none, split-bytes, close-mid-header, wrong-magic, oversized-length,\n"
           "                      bad-body, silent, two-records, corrupt-record, late-by-one\n"
           "                      (default none)\n"
           "  --reply-flag N      the body flag of answers: 3 encrypted, 0 plain, other values as given\n"
           "  --program-folder DIR  point the settings of the program folder DIR at this service\n"
           "  --fail-uploads N    refuse the first N crash-dump uploads (default 0)\n"
           "  --help              this text\n";
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments, Options& options, std::string* error) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Seen only where an option name is expected: an error further left is reported first, and
        // in "--cert --help" the second word is the file name.
        if (name == "--help" || name == "-h") return CommandLineResult::kHelp;
        // Every option from here on takes a value, so a last argument without one is an error
        // whatever its name.
        if (i + 1 >= arguments.size()) {
            *error = name.rfind("--", 0) == 0 ? "missing value after " + name : "unknown argument " + name;
            return CommandLineResult::kError;
        }
        // Taken as it stands even when it starts with a dash, which lets -1 switch a port off.
        const std::string& value = arguments[++i];
        int number = 0;
        if (name == "--fixtures") {
            options.fixtureFolder = value;
        } else if (name == "--bind") {
            options.bindAddress = value;
        } else if (int* port = PortOption(name, options)) {
            if (!ParseInt(value, -1, 65535, &number)) {
                *error = "not a port: " + value;
                return CommandLineResult::kError;
            }
            *port = number;
        } else if (name == "--fail-uploads") {
            if (!ParseInt(value, 0, 1000000, &number)) {
                *error = "not a count: " + value;
                return CommandLineResult::kError;
            }
            options.failedUploads = number;
        } else if (name == "--program-folder") {
            options.programFolder = value;
        } else if (name == "--probe-port") {
            if (!ParseInt(value, -1, 65535, &number)) {
                *error = "not a port: " + value;
                return CommandLineResult::kError;
            }
            // Carries the behaviour over to the new entry, so "--probe silent --probe-port 7000"
            // stays silent if the list had an entry to hold it. An empty list has nothing to
            // carry, and echo is used.
            ProbeBehaviour behaviour = options.probes.empty() ? ProbeBehaviour::kEcho : options.probes[0].behaviour;
            options.probes.clear();
            // With -1 the list stays empty and no probe port is opened.
            if (number >= 0) options.probes.push_back({number, behaviour});
        } else if (name == "--probe") {
            ProbeBehaviour behaviour;
            if (!ParseProbeBehaviour(value, &behaviour)) {
                *error = "unknown probe behaviour: " + value;
                return CommandLineResult::kError;
            }
            for (ProbeListenerOptions& probe : options.probes) probe.behaviour = behaviour;
        } else if (name == "--cert") {
            options.certificateFile = value;
        } else if (name == "--key") {
            options.privateKeyFile = value;
        } else if (name == "--misbehave") {
            // ParseMisbehaviour writes only when the name is known, so a wrong name leaves the
            // option unchanged.
            if (!ParseMisbehaviour(value, &options.misbehaviour)) {
                *error = "unknown misbehaviour: " + value;
                return CommandLineResult::kError;
            }
        } else if (name == "--reply-flag") {
            if (!ParseInt(value, 0, 255, &number)) {
                *error = "not a body flag: " + value;
                return CommandLineResult::kError;
            }
            // The range check above makes this cast lossless.
            options.replyFlag = static_cast<uint8_t>(number);
        } else {
            *error = "unknown argument " + name;
            return CommandLineResult::kError;
        }
    }
    return CommandLineResult::kRun;
}

}  // namespace devservice
