// The Windows side of the end requests: a console control handler, and a hidden
// top-level window on a thread of its own that hears the end of the session. Each sets
// one event, which the UI loop waits on.
#include "platform/win32.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "platform/platform.h"

namespace ostrel::platform {

namespace {

enum Kind : unsigned { CONSOLE_BREAK = 1, CONSOLE_CLOSE = 2, SESSION_END = 4 };

HANDLE g_event = nullptr;
std::atomic<unsigned> g_kinds{0};
std::atomic<bool> g_end_now{false};

void record(Kind kind) {
    if (g_end_now.load()) exit_now(0);
    g_kinds.fetch_or(kind);
    SetEvent(g_event);
}

// The system ends the process once the handler returns: give the UI loop the time to
// write what waits and end the process by itself.
void wait_for_the_end() { Sleep(END_REQUEST_GRACE_MS); }

BOOL WINAPI on_console(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: record(CONSOLE_BREAK); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            record(CONSOLE_CLOSE);
            wait_for_the_end();
            return TRUE;
        default: return FALSE;
    }
}

LRESULT CALLBACK on_session(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_QUERYENDSESSION: return TRUE;  // the client does not hold the session up
        case WM_ENDSESSION:
            if (wparam) {
                record(SESSION_END);
                wait_for_the_end();
            }
            return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

void session_window_thread() {
    WNDCLASSW type{};
    type.lpfnWndProc = &on_session;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = END_SESSION_WINDOW_CLASS;
    RegisterClassW(&type);
    // Top-level (never shown): a message-only window does not hear the session's end.
    HWND window = CreateWindowExW(0, END_SESSION_WINDOW_CLASS, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  type.hInstance, nullptr);
    if (window == nullptr) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

}  // namespace

std::intptr_t watch_end_requests() {
    static const HANDLE event = [] {
        g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (g_event == nullptr) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEventW");
        }
        SetConsoleCtrlHandler(&on_console, TRUE);
        std::thread(session_window_thread).detach();
        return g_event;
    }();
    return reinterpret_cast<std::intptr_t>(event);
}

void set_end_at_once(bool at_once) { g_end_now.store(at_once); }

std::vector<std::string> take_end_requests() {
    std::vector<std::string> names;
    if (g_event == nullptr) return names;
    ResetEvent(g_event);  // before taking: a request recorded meanwhile sets it again
    const unsigned kinds = g_kinds.exchange(0);
    if (kinds & CONSOLE_BREAK) names.emplace_back("Ctrl+C");
    if (kinds & CONSOLE_CLOSE) names.emplace_back("console fechado");
    if (kinds & SESSION_END) names.emplace_back("fim da sessão");
    return names;
}

}  // namespace ostrel::platform
