#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vandel::test
{
// A small HTTP server on 127.0.0.1 for the update checker's tests. Every connection is served on its
// own thread, so a connection that is never answered holds up nothing else; stop() ends them all.
class FeedServer
{
public:
    enum class Behaviour
    {
        answer,        // the reply, then the connection closes
        silent,        // reads the request and never answers
        trickleBody,   // the headers of a long body, then about 120 bytes a second, never all of it
        slowRedirects, // after 3 s a redirect to the same address, every time
        redirectLoop,  // at once a redirect to the same address, every time
        stallMidBody   // the headers and part of the body, then nothing more on an open connection
    };

    // Listens on this port, or on a free one for 0. A fixed port that another process holds is tried
    // again for up to waitForPortMs; isListening() tells whether the port was taken.
    explicit FeedServer (int port = 0, int waitForPortMs = 30000);
    ~FeedServer();

    bool isListening() const { return listenSocket >= 0; }
    int getPort() const { return port; }
    juce::String getUrl (const juce::String& path = "/feed.json") const;

    // The reply, answered at once; resets the behaviour to answer.
    void setReply (int status, std::string body);
    void setReplyDelay (int milliseconds);
    void setBehaviour (Behaviour);

    // Connections accepted so far, when each was accepted (ms since 1970), and the request line of
    // each that sent one.
    int getConnectionCount() const { return connectionCount.load(); }
    std::vector<juce::int64> getAcceptTimes() const;
    std::vector<std::string> getRequestLines() const;

    // Waits until at least this many connections have been accepted; false when the time runs out.
    bool waitForConnections (int count, int timeoutMs) const;

    void stop();

private:
    void acceptLoop();
    void serve (int socket);
    bool sendAll (int socket, const std::string& data);
    bool pause (int ms);

    int listenSocket = -1;
    int port = 0;
    int stopPipe[2] { -1, -1 };
    std::atomic<bool> stopping { false };
    std::atomic<int> connectionCount { 0 };

    mutable std::mutex mutex;
    int replyStatus = 200;
    int replyDelayMs = 0;
    std::string replyBody;
    Behaviour behaviour = Behaviour::answer;
    std::vector<juce::int64> acceptTimes;
    std::vector<std::string> requestLines;
    std::vector<std::thread> connectionThreads;
    std::thread acceptThread;
};

// A port on 127.0.0.1 that nothing listens on.
int findClosedPort();

// The servers that hold a request open, each with what it does.
struct HangingServer
{
    const char* what;
    FeedServer::Behaviour behaviour;
};

constexpr HangingServer hangingServers[] {
    { "a server that never sends its headers", FeedServer::Behaviour::silent },
    { "a body trickling in at about 120 bytes a second", FeedServer::Behaviour::trickleBody },
    { "redirects to itself every 3 s", FeedServer::Behaviour::slowRedirects },
    { "a body that stops halfway on an open connection", FeedServer::Behaviour::stallMidBody },
};
} // namespace vandel::test
