#include "platform/child_process.hpp"

namespace vam::platform {

Result<StreamedRun> run_streamed(const ChildCommand& cmd, const StreamLimits& limits,
                                 const std::function<void(const ReaderMessage&)>& on_line) {
    using clock = std::chrono::steady_clock;
    VAM_TRY(ChildProcess child, ChildProcess::start(cmd));
    VAM_TRY(OutputReceiver output, child.stream_output());
    const auto started_at = clock::now();
    auto last_output_at = started_at;
    auto last_poll_at = started_at;
    int finished = 0;
    bool exited = false;
    StreamedRun run;
    auto now = started_at;
    int unclocked = 0;
    for (;;) {
        // A message already in hand comes without waiting, so the clock read before the last one
        // still holds; it is read again at least every few messages.
        if (!output.message_in_hand() || ++unclocked >= 16) {
            now = clock::now();
            unclocked = 0;
        }
        if (limits.total && now - started_at > *limits.total) {
            (void)child.kill_group();
            run.end = StreamedRun::End::TotalLimit;
            return run;
        }
        if (limits.silence && now - last_output_at > *limits.silence) {
            (void)child.kill_group();
            run.end = StreamedRun::End::SilenceLimit;
            return run;
        }
        ReaderMessage msg;
        bool got_line = false;
        switch (output.receive(msg, limits.tick)) {
            case OutputReceiver::Wait::Message:
                if (msg.kind == ReaderMessage::Kind::ReaderFinished) {
                    ++finished;
                } else {
                    last_output_at = now;
                    got_line = true;
                    on_line(msg);
                }
                break;
            case OutputReceiver::Wait::Closed:
                finished = output.readers_started();
                break;
            case OutputReceiver::Wait::TimedOut:
                break;
        }
        // While lines stream in, the exit is asked about once a tick rather than once a line.
        if (!exited && (!got_line || now - last_poll_at >= limits.tick)) {
            last_poll_at = now;
            auto polled = child.try_wait();
            if (!polled.ok()) {
                (void)child.kill_group();
                run.end = StreamedRun::End::PollFailed;
                run.poll_error = polled.error();
                return run;
            }
            exited = *polled;
        }
        if (exited && finished >= output.readers_started()) {
            run.end = StreamedRun::End::Exited;
            run.exit_code = child.exit_code();
            return run;
        }
    }
}

}  // namespace vam::platform
