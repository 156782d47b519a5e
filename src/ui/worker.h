#pragma once
// The one way back to the UI thread for work the UI starts: run_worker runs `work` on a
// daemon thread named `name` (whose wrapper logs an escaping error), then `then(result)`
// on the UI thread, under guard(), through the link of the controller that started it,
// while that controller lives. A `then` of nullptr continues with nothing. (The relay's
// stream is the other way in: its events go through the event queue to the pump.)
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "storage/daemon.h"
#include "ui/ui_thread.h"

namespace ostrel::ui {

template <class Work, class Then>
void run_worker(const std::shared_ptr<Link>& link, std::string name, Work work, Then then) {
    spawn_daemon(std::move(name), [link, work = std::move(work), then = std::move(then)]() mutable {
        if constexpr (std::is_null_pointer_v<Then>) {
            work();
        } else if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            link->post([then] { then(); });
        } else {
            auto result = work();
            link->post([then, result = std::move(result)] { then(result); });
        }
    });
}

}  // namespace ostrel::ui
