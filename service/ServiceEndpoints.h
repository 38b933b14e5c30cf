// The built-in service endpoints of the deployment: the two HTTPS endpoints asked for the service
// information when no API server has been saved yet, the two message servers the queued channel falls
// back to, and the news-site base of the message-channel service information.
//
// They are settings in section [Service] of the program folder's "SYS\SET\SystemSetting.ini":
//   "InfoHost1", "InfoHost2"        host, or host:port (port 443 when none is given)
//   "MessageHost1", "MessageHost2"  host, or host:port (port 443 when none is given)
//   "NewsUrl"                       an "https://" address
// A missing value gives the deployment's default; a value of the wrong form is logged and the default
// used. The staged program folder of the local service and the tests point them at the local service.
#pragma once

#include <array>

#include "platform/String.h"

namespace service {

struct ServiceEndpoint {
    CString host;
    int port = 443;
};

struct ServiceEndpointSettings {
    std::array<ServiceEndpoint, 2> infoEndpoints;
    std::array<ServiceEndpoint, 2> messageServers;
    CString newsUrl;
};

// The deployment's defaults.
inline constexpr char16_t kDefaultInfoHost1[] = u"info1.vornel.com.tw";
inline constexpr char16_t kDefaultInfoHost2[] = u"info2.vornel.com.tw";
inline constexpr char16_t kDefaultMessageHost1[] = u"qdn1.vornel.com.tw";
inline constexpr char16_t kDefaultMessageHost2[] = u"qdn2.vornel.com.tw";
inline constexpr char16_t kDefaultNewsUrl[] = u"https://news.vornel.com.tw";
inline constexpr int kDefaultServicePort = 443;

// The values in force, read once (on first use, from any thread).
ServiceEndpointSettings GetServiceEndpointSettings();
// Replaces the values in force (nullptr: read them again on the next use).
void SetServiceEndpointSettingsForTesting(const ServiceEndpointSettings* settings);

// The HTTPS base address of an endpoint: "https://" + host + ":" + port.
CString HttpsBaseAddress(const ServiceEndpoint& endpoint);

// Reads a host or host:port setting: a host name or dotted address (letters, digits, "-", "." and
// "_"), optionally followed by ":" and a port from 1 to 65535. False for any other text.
bool ParseEndpointSetting(const CString& text, ServiceEndpoint& endpoint);

}  // namespace service
