#pragma once
// The session of the client: the feed token and its sign-in (the device claim and the
// account fetch on workers), the account line of the status bar, the expiry and device
// conflict dialogs, the credentials signed in with and the one stream. Sign-ins are
// numbered: a claim or account fetch of an older sign-in changes nothing. UI thread only;
// the stream delivers to the sink it is given (the root's event queue).
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "relay/connection.h"
#include "relay/credentials.h"
#include "relay/stream.h"
#include "ui/ui_thread.h"

class QLabel;
class QWidget;

namespace ostrel::config {
class Store;
}
namespace ostrel::ui {
class ElidingLabel;
}

namespace ostrel::session {

class SessionController : public QObject {
  public:
    // Draws a connection status: the catalogue key of its text, drawn in the active
    // language, and the connection's state it tells.
    using StatusFn = std::function<void(const std::string& key, feed::Connection state)>;
    // Where the session shows: the dialogs' parent and the account line.
    struct Widgets {
        QWidget& parent;
        QLabel& account;
    };

    SessionController(Widgets widgets, std::shared_ptr<config::Store> conf,
                      std::shared_ptr<feed::SharedCredentials> creds, feed::StreamSink stream_sink,
                      feed::StreamOptions stream_options, StatusFn set_status);

    // The credentials signed in with (empty before the first claim).
    feed::Credentials credentials() const { return creds_->get(); }

    // The stored token, else the one the user types; without one the status says so.
    void sign_in_at_start();
    static std::string extract_token(const std::string& raw);
    std::string resolve_jwt(const std::string& relay, const std::string& token);
    // Claims the device on a worker, then fetches the account and starts the stream.
    void claim_and_start(const std::string& token, const std::string& device_id);
    void fetch_me_async(const feed::Credentials& creds);
    void start_feed(const feed::Credentials& creds);
    void refresh_token_label();
    // The account line again in the active language: the account, or the expiry notice.
    void redraw_account_line();
    void on_device_conflict();
    void on_token_expired();
    std::string ask_token();

  private:
    Widgets widgets_;
    std::shared_ptr<config::Store> conf_;
    std::shared_ptr<feed::SharedCredentials> creds_;
    feed::StreamSink stream_sink_;
    feed::StreamOptions stream_options_;
    StatusFn set_status_;
    // Sign-ins are numbered; an account fetch stores its record only while its sign-in is the latest.
    std::shared_ptr<std::atomic<std::uint64_t>> sign_in_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool account_expired_ = false;  // the account line tells that the token expired
    std::shared_ptr<feed::StreamSlot> stream_ = std::make_shared<feed::StreamSlot>();  // one stream at a time
    ui::OwnedLink link_{this};
};

}  // namespace ostrel::session
