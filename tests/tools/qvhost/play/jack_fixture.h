#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct _jack_client;
struct _jack_port;

// A JACK server of the test's own: the dummy backend under a unique name,
// started and waited for; stopped when this object goes, whatever the test did.
class JackServer {
public:
    // Synchronous: every client's period completes before the next, as the
    // frame-exact tests need under load. Asynchronous: a client that stalls
    // makes the server lose periods (xruns), as on a studio machine.
    enum class Timing { Synchronous, Asynchronous };
    // The dummy backend runs in real time, at 48 kHz.
    explicit JackServer(int periodFrames, Timing timing = Timing::Synchronous);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return serverName; }
    bool running() const { return pid > 0; }
    // Stops it now (as a user stopping the server would).
    void stop();

private:
    std::string serverName;
    pid_t pid = -1;
};

// A process started with the server's name in its environment, stopped when
// this object goes.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::string& server, const std::string& output);
    ~Child();
    void signal(int number);
    // The exit status, waiting up to seconds; -1 when it did not end.
    int wait(double seconds);

private:
    pid_t pid = -1;
    bool ended = false;
    int status = -1;
};

// A client that sends MIDI at absolute frames and records what it receives
// with absolute frames.
class JackRecorder {
public:
    struct Message {
        std::uint64_t frame;
        std::vector<std::uint8_t> bytes;
    };

    JackRecorder(const std::string& server, const std::string& name);
    ~JackRecorder();

    // Connects this client's output to a port, or a port to its input.
    bool connectTo(const std::string& port);
    bool connectFrom(const std::string& port);
    // The server's frame clock now, and its sample rate.
    std::uint64_t now() const;
    // Queues a message to send at an absolute frame (in frame order).
    void send(std::uint64_t frame, std::vector<std::uint8_t> bytes);
    // Waits until the server's clock passes a frame.
    void waitUntil(std::uint64_t frame) const;
    std::vector<Message> received() const;
    // Gives the transport its bar, beat and tick at this tempo, in 4/4.
    // lagging: the first beat it gives once rolling is the one of a period
    // before, as some masters' are.
    bool becomeTimebaseMaster(double bpm, bool lagging = false);
    // Holds the next period up for this long, as a client that stalls does
    // (the test servers run synchronously: the whole graph waits).
    void stallOnce(int milliseconds) { stall.store(milliseconds); }
    _jack_client* jack() const { return client; }

private:
    static int process(std::uint32_t frames, void* self);
    static void timebase(int state, std::uint32_t frames, void* position, int moved, void* self);
    double masterBpm = 120;
    std::atomic<bool> lagFirstBeat{false};

    struct Slot {
        std::uint64_t frame;
        std::uint8_t size;
        std::uint8_t bytes[3];
    };
    static constexpr std::size_t capacity = 1 << 16;

    _jack_client* client = nullptr;
    _jack_port* in = nullptr;
    _jack_port* out = nullptr;
    std::vector<Slot> outgoing;
    std::atomic<std::size_t> outgoingCount{0};
    std::size_t nextOutgoing = 0;
    std::vector<Slot> incoming;
    std::atomic<std::size_t> incomingCount{0};
    std::atomic<int> stall{0};
};
