#pragma once
// The state of the connection to the relay, as the header's connection line colours it
// and the tray shows it. Qt-free.

namespace ostrel::feed {

enum class Connection {
    none,          // a message that says nothing about the connection
    connecting,    // the first connection under way
    reconnecting,  // under way again after a connection (the tray's word for any other state)
    connected,
    expired,       // the account's token: signing in again is needed
    trouble,       // a lost stream, a refusing proxy, an error
};

}  // namespace ostrel::feed
