/*
 * Gives tests a real JACK server on the dummy driver, child processes that join it, and a client
 * that sends and records MIDI at exact frames. The server has to be up first, as its constructor
 * waits until a probe client gets in; children and recorders then find it by name. The test's
 * thread and JACK's process callback share two fixed arrays of slots, each with an atomic count:
 * one side fills a slot and then raises the count, the other reads only below it. Connections are
 * retried, because other processes register their ports in their own time. The destructors end and
 * reap what was started.
 */
#include "tests/tools/qvhost/play/jack_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

extern char** environ;

namespace {

// Takes JACK's error and info messages and drops them: probes that fail while a server starts are
// expected and would fill the test's output.
void quiet(const char*) {}

// The additions go before the inherited variables, so that a lookup that stops at the first match,
// as glibc's getenv does, finds them even when the same name was inherited.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> variables(extra);
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    return variables;
}

// The child is killed when the test process ends, however it ends (a
// crash, an abort, a timeout's kill): util-linux's setpriv gives it that
// parent-death signal and becomes it, so that no server or qvhost outlives
// its test. Spawned, not forked: a fork copies the test's whole address
// space (the sanitizers' shadow memory too).
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& output) {
    // The -- ends setpriv's own options, so that those of the command after it reach that command.
    std::vector<std::string> command = {"setpriv", "--pdeathsig", "KILL", "--"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The pointers refer to the strings in command and environment, so neither may change until
    // the spawn call has returned.
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened on the file first and standard error then made a copy of it. The
    // actions run in this order, so both streams end up in the one file.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // A failure is in the return value, and pid is then unspecified, so it is set back to -1. This
    // covers setpriv itself; if setpriv cannot run the command behind it, that shows later as the
    // child's exit status.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a child up to seconds; its exit status, or -1.
int waitFor(pid_t pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs. A match also reaps the child, so its pid
        // must not be waited for or signalled afterwards. The check comes before the deadline, so
        // a wait of 0 seconds still polls once.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Death by a signal is reported as shells do it, 128 plus its number: SIGKILL, 9,
            // gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

// The name joins the process id with clock digits, to keep apart servers of tests that run at the
// same time and those started one after another in one process. After construction a pid above 0
// means that the server answered; -1 means that it did not.
JackServer::JackServer(int periodFrames, Timing timing)
        : serverName("qvtest-" + std::to_string(getpid()) + "-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000)) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    // Clients slowed by load are waited for, not dropped.
    std::vector<std::string> command = {
        "jackd", "-t", "10000", "-n", serverName, "-d", "dummy", "-r", "48000", "-p", std::to_string(periodFrames)};
    if (timing == Timing::Synchronous) {
        // It goes right behind the program name because it is an option of the server; what
        // follows -d dummy is read by the driver.
        command.insert(command.begin() + 1, "-S");
    }
    // JACK holds at most eight servers of a user at once and refuses the
    // ninth ("Too many servers already active"): one that quits at start
    // is started again, up to a minute, while servers of other tests end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        pid = spawn(command, environmentWith({"JACK_NO_AUDIO_RESERVATION=1"}), "/dev/null");
        for (int attempt = 0; pid > 0 && attempt < 200; ++attempt) {
            jack_status_t status{};
            jack_client_t* probe = jack_client_open(
                "probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, serverName.c_str());
            if (probe != nullptr) {
                jack_client_close(probe);
                return;
            }
            // Zero seconds makes this a poll. A result of 0 or more means that the server has
            // ended and been reaped, so its pid is dropped.
            if (waitFor(pid, 0) >= 0) {
                pid = -1; // it quit: started again below
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Still positive only when all 200 tries, 50 ms apart, failed with the server running. A
        // server that quit has left -1 here and is started again after the pause.
        if (pid > 0) {
            stop(); // ten seconds without an answer
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

JackServer::~JackServer() { stop(); }

// SIGTERM lets the server clean up; SIGKILL follows if it has not ended within five seconds. The
// pid is then cleared, so a second call, such as the destructor's, does nothing.
void JackServer::stop() {
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    if (waitFor(pid, 5) < 0) {
        kill(pid, SIGKILL);
        waitFor(pid, 5);
    }
    pid = -1;
}

// The environment names the server, so the child joins the test's own one without an option for
// it.
Child::Child(const std::vector<std::string>& arguments, const std::string& server, const std::string& output)
        : pid(spawn(arguments, environmentWith({"JACK_DEFAULT_SERVER=" + server, "JACK_NO_AUDIO_RESERVATION=1"}),
                    output)) {}

Child::~Child() {
    // Once wait has reaped the child, the system may give its pid to another process, so it must
    // not be signalled again.
    if (pid > 0 && !ended) {
        kill(pid, SIGKILL);
        waitFor(pid, 5);
    }
}

void Child::signal(int number) {
    if (pid > 0 && !ended) {
        kill(pid, number);
    }
}

// The status is kept, since a child can be reaped only once and later calls must give the same
// answer. A timeout gives -1 and leaves ended false, so the call can be repeated.
int Child::wait(double seconds) {
    if (pid <= 0) {
        return -1;
    }
    if (!ended) {
        status = waitFor(pid, seconds);
        ended = status >= 0;
    }
    return status;
}

JackRecorder::JackRecorder(const std::string& server, const std::string& name)
        : outgoing(capacity), incoming(capacity) {
    // Right after a server starts, or another client leaves, a first try can fail.
    for (int attempt = 0; client == nullptr && attempt < 100; ++attempt) {
        jack_status_t status{};
        client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                  &status, server.c_str());
        if (client == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (client == nullptr) {
        return;
    }
    in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // The callback uses both ports and can run as soon as the client is active, so activation
    // comes last.
    jack_set_process_callback(client, process, this);
    jack_activate(client);
}

JackRecorder::~JackRecorder() {
    if (client != nullptr) {
        // Stops the callback before the slots and counts it uses are destroyed.
        jack_deactivate(client);
        jack_client_close(client);
    }
}

namespace {

// The other client's ports appear once it runs: up to thirty seconds (a
// client can take long to join a loaded server in synchronous mode).
bool waitForPort(jack_client_t* client, const std::string& port) {
    for (int attempt = 0; attempt < 1200; ++attempt) {
        if (jack_port_by_name(client, port.c_str()) != nullptr) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

} // namespace

// A connection can be refused while the other client is still joining: tried again.
template <typename Connect>
bool connectWithin(jack_client_t* client, const std::string& port, Connect connect) {
    if (client == nullptr || !waitForPort(client, port)) {
        return false;
    }
    for (int attempt = 0; attempt < 200; ++attempt) {
        // jack_connect gives 0 on success. The tries are 25 ms apart, so 200 of them add about
        // five seconds to the wait for the port.
        if (connect() == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool JackRecorder::connectTo(const std::string& port) {
    // JACK takes the source first and the destination second, so connectFrom passes the names the
    // other way round.
    return connectWithin(client, port, [&] { return jack_connect(client, jack_port_name(out), port.c_str()); });
}

bool JackRecorder::connectFrom(const std::string& port) {
    return connectWithin(client, port, [&] { return jack_connect(client, port.c_str(), jack_port_name(in)); });
}

std::uint64_t JackRecorder::now() const { return jack_frame_time(client); }

// Queues a message of one to three bytes for a frame; others, and those beyond capacity, are
// dropped. Slots are not reused, so capacity counts for the recorder's whole life. Messages must
// be queued in order of frame, since process stops at the first that is not due.
void JackRecorder::send(std::uint64_t frame, std::vector<std::uint8_t> bytes) {
    const std::size_t n = outgoingCount.load(std::memory_order_relaxed);
    if (n >= capacity || bytes.empty() || bytes.size() > 3) {
        return;
    }
    Slot& slot = outgoing[n];
    slot.frame = frame;
    slot.size = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(slot.bytes, bytes.data(), bytes.size());
    // Stored after the slot is filled; with the acquire in process, the callback cannot see the
    // count before the bytes.
    outgoingCount.store(n + 1, std::memory_order_release);
}

void JackRecorder::waitUntil(std::uint64_t frame) const {
    // Bounded by the wall clock too: a server that stops must not hang the test.
    const std::uint64_t from = now();
    // The 48000 is the rate the server is started with. Waiting for a frame 96000 ahead allows 2 +
    // 10 = 12 seconds. The test for a later frame keeps the unsigned difference from wrapping.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(frame > from ? (frame - from) / 48000.0 + 10 : 10);
    while (now() < frame && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Copies what has arrived so far and can be called while recording goes on, as slots below the
// count are not written again.
std::vector<JackRecorder::Message> JackRecorder::received() const {
    std::vector<Message> messages;
    const std::size_t n = incomingCount.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        messages.push_back({incoming[i].frame, {incoming[i].bytes, incoming[i].bytes + incoming[i].size}});
    }
    return messages;
}

bool JackRecorder::becomeTimebaseMaster(double bpm, bool lagging) {
    // Both values are set before the callback is registered, since JACK may call it at once.
    masterBpm = bpm;
    lagFirstBeat = lagging;
    return client != nullptr &&
           jack_set_timebase_callback(client, 0, reinterpret_cast<JackTimebaseCallback>(&JackRecorder::timebase),
                                      this) == 0;
}

void JackRecorder::timebase(int state, std::uint32_t frames, void* raw, int, void* self) {
    auto* position = static_cast<jack_position_t*>(raw);
    auto* recorder = static_cast<JackRecorder*>(self);
    const double bpm = recorder->masterBpm;
    double frame = position->frame;
    // The exchange clears the flag, so one call while the transport is not stopped reports a
    // position one period behind, and later calls the true one.
    if (state != JackTransportStopped && recorder->lagFirstBeat.exchange(false)) {
        frame -= frames;
    }
    const double beats = frame / static_cast<double>(position->frame_rate) * bpm / 60.0;
    position->valid = static_cast<jack_position_bits_t>(position->valid | JackPositionBBT);
    position->beats_per_bar = 4;
    position->beat_type = 4;
    position->ticks_per_beat = 1920;
    position->beats_per_minute = bpm;
    // At 48000 Hz and 120 bpm, frame 132000 is 5.5 beats: whole is 5, giving bar 2, beat 2, tick
    // 960, and a bar start at tick 7680. Bars and beats count from one, ticks from zero.
    const auto whole = static_cast<std::int64_t>(beats);
    position->bar = static_cast<std::int32_t>(whole / 4) + 1;
    position->beat = static_cast<std::int32_t>(whole % 4) + 1;
    position->tick = static_cast<std::int32_t>((beats - static_cast<double>(whole)) * 1920);
    position->bar_start_tick = static_cast<double>(position->bar - 1) * 4 * 1920;
}

int JackRecorder::process(jack_nframes_t frames, void* self) {
    auto* recorder = static_cast<JackRecorder*>(self);
    // Taking the value also resets it, so a requested stall holds up a single period.
    if (const int stall = recorder->stall.exchange(0); stall > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    }
    const std::uint64_t base = jack_last_frame_time(recorder->client);
    void* outBuffer = jack_port_get_buffer(recorder->out, frames);
    // JACK requires this in each period before events are written to an output buffer.
    jack_midi_clear_buffer(outBuffer);
    const std::size_t queued = recorder->outgoingCount.load(std::memory_order_acquire);
    while (recorder->nextOutgoing < queued && recorder->outgoing[recorder->nextOutgoing].frame < base + frames) {
        const Slot& slot = recorder->outgoing[recorder->nextOutgoing++];
        // An event's time is its offset in the period: with base 1024, frame 1100 goes out at 76.
        // One queued too late, for frame 1000, goes out at 0.
        const auto time = static_cast<jack_nframes_t>(slot.frame > base ? slot.frame - base : 0);
        jack_midi_event_write(outBuffer, time, slot.bytes, slot.size);
    }
    void* inBuffer = jack_port_get_buffer(recorder->in, frames);
    const std::uint32_t count = jack_midi_get_event_count(inBuffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        const std::size_t n = recorder->incomingCount.load(std::memory_order_relaxed);
        if (jack_midi_event_get(&event, inBuffer, i) != 0 || n >= capacity) {
            continue;
        }
        Slot& slot = recorder->incoming[n];
        slot.frame = base + event.time;
        // A slot holds three bytes, so a longer message is recorded by its first three.
        slot.size = static_cast<std::uint8_t>(std::min<std::size_t>(event.size, 3));
        std::memcpy(slot.bytes, event.buffer, slot.size);
        recorder->incomingCount.store(n + 1, std::memory_order_release);
    }
    return 0;
}
