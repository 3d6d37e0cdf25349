#pragma once

namespace pv::server {

class DeviceStore;
class AccountStore;
class TokenStore;
class ContactStore;
class HistoryStore;
class TelemetryStore;

// Every store the service writes to; owned by main (or a test) and outliving the server.
struct Stores {
    DeviceStore& devices;
    AccountStore& accounts;
    TokenStore& tokens;
    ContactStore& contacts;
    HistoryStore& history;
    TelemetryStore& telemetry;
};

}  // namespace pv::server
