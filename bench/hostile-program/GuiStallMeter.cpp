// How long a program's GUI thread keeps its window from answering, measured
// from outside the program: the window manager's ping (_NET_WM_PING) is sent
// to the window over and over, and the program answers each one on its GUI
// thread. The longest wait for an answer is the longest stall of that thread
// (to within the short pause between two pings).
//
//   GuiStallMeter <window id>
//
// Pings until standard input closes, then prints
//   "longest <ms> pings <n> over-50ms <n>"
// Each wait over 50 ms is said on standard error as it ends ("<s since the
// start> <ms>"), to line the stalls up with a log or a profile.
// Runs against the X server of $DISPLAY; it needs no window manager.

#include "bench/support/XWindowTool.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PAUSE_MS = 2;

} // namespace

int main(int argc, char** argv)
{
    const BenchSupport::XWindowTool tool(argc, argv);
    if (tool.exitCode() != 0)
        return tool.exitCode();
    xcb_connection_t* connection = tool.connection();
    const xcb_window_t window = tool.window();
    const xcb_window_t root = tool.root();
    const xcb_atom_t protocols = tool.atom("WM_PROTOCOLS");
    const xcb_atom_t ping = tool.atom("_NET_WM_PING");

    // The answer goes to the root window for whoever selects its structure
    // notifications or its substructure redirection (which a window manager
    // holds); the first is open to any client.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    // Standard input closing ends the measurement.
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        char byte;
        while (::read(0, &byte, 1) > 0) {
        }
        stop = true;
    });

    double longestMs = 0;
    long pings = 0, overFifty = 0;
    uint32_t serial = 1;
    const int fd = xcb_get_file_descriptor(connection);
    const Clock::time_point started = Clock::now();
    while (!stop) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = ++serial; // stands for the time stamp, comes back unchanged
        message.data.data32[2] = window;
        const Clock::time_point sent = Clock::now();
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection);

        bool answered = false;
        while (!answered && !stop) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    answered = answered || (reply->window == root && reply->data.data32[0] == ping
                                            && reply->data.data32[1] == serial);
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection)) {
                std::fprintf(stderr, "the X connection broke\n");
                return 1;
            }
            if (!answered) {
                pollfd readable{fd, POLLIN, 0};
                ::poll(&readable, 1, 50);
            }
        }
        if (!answered)
            break;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        longestMs = std::max(longestMs, ms);
        ++pings;
        if (ms > 50) {
            ++overFifty;
            std::fprintf(stderr, "%.3f %.0f\n",
                         std::chrono::duration<double>(Clock::now() - started).count(), ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_MS));
    }
    // A ping still unanswered when the measurement ends counts as far as it got.
    watcher.join();
    std::printf("longest %.0f pings %ld over-50ms %ld\n", longestMs, pings, overFifty);
    return 0;
}
