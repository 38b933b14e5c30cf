#include "service/CurlLibrary.h"

#include <dlfcn.h>

#include <string>

namespace service {

namespace {

// The soname the program was built against: an incompatible libcurl is never taken.
constexpr char kCurlLibrary[] = "libcurl.so.4";

// The stand-ins of a library that could not be loaded: every request fails and says why.
CURLcode FailGlobalInit(long) { return CURLE_FAILED_INIT; }
void NoGlobalCleanup() {}
CURL* NoEasyHandle() { return nullptr; }
CURLcode FailSetopt(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode FailPerform(CURL*) { return CURLE_FAILED_INIT; }
CURLcode FailGetinfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
void NoEasyCleanup(CURL*) {}
// Why the library could not be loaded, set once before the stand-ins are handed out.
std::string& LoadFailure() {
    static std::string text;
    return text;
}
const char* NotLoadedText(CURLcode) { return LoadFailure().c_str(); }
curl_slist* NoList(curl_slist*, const char*) { return nullptr; }
void NoListFree(curl_slist*) {}
curl_mime* NoMime(CURL*) { return nullptr; }
curl_mimepart* NoPart(curl_mime*) { return nullptr; }
CURLcode FailPartText(curl_mimepart*, const char*) { return CURLE_FAILED_INIT; }
CURLcode FailPartData(curl_mimepart*, const char*, size_t) { return CURLE_FAILED_INIT; }
CURLcode FailPartCallbacks(curl_mimepart*, curl_off_t, curl_read_callback, curl_seek_callback, curl_free_callback,
                           void*) {
    return CURLE_FAILED_INIT;
}
void NoMimeFree(curl_mime*) {}

// Filled by position, so the order must follow the members of CurlFunctions; the compiler does not
// notice two swapped entries of the same signature. FailPartText appears three times, for
// mime_name, mime_filename and mime_type.
constexpr CurlFunctions kNotLoaded{
    FailGlobalInit,    NoGlobalCleanup, NoEasyHandle, FailSetopt, FailPerform, FailGetinfo,  NoEasyCleanup,
    NotLoadedText,     NoList,          NoListFree,   NoMime,     NoPart,      FailPartText, FailPartData,
    FailPartCallbacks, FailPartText,    FailPartText, NoMimeFree,
};

// The pointer type is deduced from the field, which takes it from curl's own declaration. A
// misspelt name still compiles and shows up only here, as false.
template <typename Function>
bool Take(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

CurlFunctions Load() {
    // Kept for the process's life: a request may run until the process ends.
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        LoadFailure() = why ? why : "libcurl.so.4 could not be loaded";
        return kNotLoaded;
    }
    CurlFunctions f{};
    // The chain stops at the first missing name and leaves the later members null, which is why a
    // partly filled table is never returned.
    const bool all =
        Take(library, "curl_global_init", f.global_init) && Take(library, "curl_global_cleanup", f.global_cleanup) &&
        Take(library, "curl_easy_init", f.easy_init) && Take(library, "curl_easy_setopt", f.easy_setopt) &&
        Take(library, "curl_easy_perform", f.easy_perform) && Take(library, "curl_easy_getinfo", f.easy_getinfo) &&
        Take(library, "curl_easy_cleanup", f.easy_cleanup) && Take(library, "curl_easy_strerror", f.easy_strerror) &&
        Take(library, "curl_slist_append", f.slist_append) && Take(library, "curl_slist_free_all", f.slist_free_all) &&
        Take(library, "curl_mime_init", f.mime_init) && Take(library, "curl_mime_addpart", f.mime_addpart) &&
        Take(library, "curl_mime_name", f.mime_name) && Take(library, "curl_mime_data", f.mime_data) &&
        Take(library, "curl_mime_data_cb", f.mime_data_cb) && Take(library, "curl_mime_filename", f.mime_filename) &&
        Take(library, "curl_mime_type", f.mime_type) && Take(library, "curl_mime_free", f.mime_free);
    if (!all) {
        LoadFailure() = std::string(kCurlLibrary) + " lacks a function the program calls";
        return kNotLoaded;
    }
    return f;
}

}  // namespace

const CurlFunctions& Curl() {
    // Initialised once even when several threads arrive together. A failure is kept as well: the
    // load is not tried again before the process ends.
    static const CurlFunctions functions = Load();
    return functions;
}

}  // namespace service
