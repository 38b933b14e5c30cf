// libcurl's functions, taken from the library when the first HTTPS request needs them instead of when
// the program starts: the library and the thirty libraries it brings (Kerberos, LDAP, GnuTLS, SSH,
// RTMP...) would otherwise all load and relocate before the first window. Only the service's HTTPS
// client (MyCurl.cpp) includes this.
#pragma once

#include <curl/curl.h>

namespace service {

struct CurlFunctions {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_global_cleanup) global_cleanup;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_mime_init) mime_init;
    decltype(&::curl_mime_addpart) mime_addpart;
    decltype(&::curl_mime_name) mime_name;
    decltype(&::curl_mime_data) mime_data;
    decltype(&::curl_mime_data_cb) mime_data_cb;
    decltype(&::curl_mime_filename) mime_filename;
    decltype(&::curl_mime_type) mime_type;
    decltype(&::curl_mime_free) mime_free;
};

// The functions, libcurl loaded on the first call (from any thread). When the library cannot be
// loaded they are stand-ins that fail: no handle, CURLE_FAILED_INIT, and a text that says why.
const CurlFunctions& Curl();

}  // namespace service
