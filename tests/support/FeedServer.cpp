/*
 * Serves canned HTTP replies on the loopback interface. The constructor binds a listening socket
 * and starts acceptLoop, which starts serve on its own thread for each connection. Settings and
 * records share one mutex; serve copies the settings under it once per request, so a change
 * applies from the next request. A pipe carries the stop signal: every blocking wait polls its
 * read end alongside the socket, so the one byte that stop() writes wakes them all, and stop()
 * then joins the accept thread before the connection threads.
 */
#include "FeedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vandel::test
{
namespace
{
// Port 0 asks the kernel for a free port at bind time.
sockaddr_in loopbackAddress (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return address;
}
} // namespace

FeedServer::FeedServer (int requestedPort, int waitForPortMs)
{
    // Without the stop pipe the constructor returns before binding, so isListening() is false.
    if (pipe (stopPipe) != 0)
        return;

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitForPortMs);

    for (;;)
    {
        const int fd = socket (AF_INET, SOCK_STREAM, 0);

        if (fd < 0)
            return;

        const int on = 1;
        // SO_REUSEADDR lets a port still in TIME_WAIT from an earlier run be bound again.
        setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
        auto address = loopbackAddress (requestedPort);

        if (bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && listen (fd, 16) == 0)
        {
            socklen_t length = sizeof (address);
            // getsockname reads back the port the kernel chose when 0 was asked for.
            getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
            port = ntohs (address.sin_port);
            listenSocket = fd;
            break;
        }

        close (fd);

        // Only a fixed port is retried, every 200 ms until waitForPortMs passes; 30000 ms gives
        // about 150 tries.
        if (requestedPort == 0 || std::chrono::steady_clock::now() > giveUp)
            return;

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    // The accept thread is started only once a socket listens; each early return leaves
    // acceptThread not joinable.
    acceptThread = std::thread ([this] { acceptLoop(); });
}

FeedServer::~FeedServer()
{
    // stop() runs before the pipe closes, so no thread is left polling a closed descriptor.
    stop();

    for (auto fd : stopPipe)
        if (fd >= 0)
            close (fd);
}

juce::String FeedServer::getUrl (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void FeedServer::setReply (int status, std::string body)
{
    // serve reads these settings under the same mutex for each request.
    const std::lock_guard lock (mutex);
    replyStatus = status;
    replyBody = std::move (body);
    behaviour = Behaviour::answer;
}

void FeedServer::setReplyDelay (int milliseconds)
{
    const std::lock_guard lock (mutex);
    replyDelayMs = milliseconds;
}

void FeedServer::setBehaviour (Behaviour newBehaviour)
{
    const std::lock_guard lock (mutex);
    behaviour = newBehaviour;
}

std::vector<juce::int64> FeedServer::getAcceptTimes() const
{
    const std::lock_guard lock (mutex);
    return acceptTimes;
}

std::vector<std::string> FeedServer::getRequestLines() const
{
    const std::lock_guard lock (mutex);
    return requestLines;
}

bool FeedServer::waitForConnections (int count, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (connectionCount.load() < count)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

void FeedServer::stop()
{
    // exchange makes any second call return at once, including the destructor's after an explicit
    // stop().
    if (stopping.exchange (true))
        return;

    if (stopPipe[1] >= 0)
    {
        const char byte = 0;
        // The byte is never read, so the read end stays readable and every present and later poll
        // on it wakes.
        [[maybe_unused]] const auto written = write (stopPipe[1], &byte, 1);
    }

    if (acceptThread.joinable())
        acceptThread.join();

    // The threads are swapped out under the lock and joined after it, because serve takes the same
    // mutex and would stall on it if the lock were held during the joins.
    std::vector<std::thread> threads;

    {
        const std::lock_guard lock (mutex);
        threads.swap (connectionThreads);
    }

    for (auto& t : threads)
        t.join();

    if (listenSocket >= 0)
        close (listenSocket);

    listenSocket = -1;
}

void FeedServer::acceptLoop()
{
    for (;;)
    {
        // Polling both descriptors with no timeout lets the stop byte end the loop even while no
        // client connects.
        pollfd fds[2] { { listenSocket, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

        if (poll (fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
            return;

        // Only a readable listening socket leads to accept.
        if ((fds[0].revents & POLLIN) == 0)
            continue;

        const int fd = accept (listenSocket, nullptr, nullptr);

        if (fd < 0)
            continue;

        // The accept time, the count and the thread are added together under the lock, for the
        // getters and for stop().
        const std::lock_guard lock (mutex);
        acceptTimes.push_back (juce::Time::currentTimeMillis());
        ++connectionCount;
        connectionThreads.emplace_back ([this, fd] { serve (fd); });
    }
}

bool FeedServer::pause (int ms)
{
    pollfd fd { stopPipe[0], POLLIN, 0 };
    // Returns true when the full time passed, and false as soon as stop's byte is there, which
    // lets callers end their waits early.
    return poll (&fd, 1, ms) == 0;
}

bool FeedServer::sendAll (int fd, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        pollfd fds[2] { { fd, POLLOUT, 0 }, { stopPipe[0], POLLIN, 0 } };

        // Waiting for POLLOUT before each send lets a stop interrupt a client that has stopped
        // reading.
        if (poll (fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
            return false;

        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE.
        const auto n = send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return false;

        sent += (size_t) n;
    }

    return true;
}

void FeedServer::serve (int fd)
{
    std::string request;
    char buffer[4096];

    // Reads until the blank line that ends the headers, or until 64 KiB; a request body is not
    // read.
    while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        pollfd fds[2] { { fd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

        if (poll (fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
        {
            close (fd);
            return;
        }

        const auto n = recv (fd, buffer, sizeof (buffer), 0);

        if (n <= 0)
        {
            close (fd);
            return;
        }

        request.append (buffer, (size_t) n);
    }

    // The request line is the text up to the first CRLF, for example "GET /feed.json HTTP/1.1".
    const auto requestLine = request.substr (0, request.find ("\r\n"));
    int status, delay;
    std::string body;
    Behaviour what;

    {
        const std::lock_guard lock (mutex);
        requestLines.push_back (requestLine);
        status = replyStatus;
        delay = replyDelayMs;
        body = replyBody;
        what = behaviour;
    }

    switch (what)
    {
        case Behaviour::answer:
            // A stop during the delay drops the reply.
            if (delay > 0 && ! pause (delay))
                break;

            sendAll (fd, "HTTP/1.1 " + std::to_string (status) + " Reply\r\nContent-Type: application/json\r\nContent-Length: "
                             + std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Shutting down the write side sends FIN, so the client sees the end of the body
            // before the close.
            shutdown (fd, SHUT_WR);
            break;

        case Behaviour::silent:
            // Checks once a second whether the client has closed, so the thread ends with the
            // connection or with stop().
            while (pause (1000))
            {
                pollfd peer { fd, POLLIN, 0 };

                if (poll (&peer, 1, 0) > 0 && recv (fd, buffer, sizeof (buffer), 0) <= 0)
                    break;
            }
            break;

        case Behaviour::slowRedirects:
        case Behaviour::redirectLoop:
        {
            // The target is the text between the first and the last space: "GET /feed.json
            // HTTP/1.1" gives "/feed.json", so the redirect points back at the same path.
            const auto start = requestLine.find (' ') + 1;
            const auto target = requestLine.substr (start, requestLine.rfind (' ') - start);

            // slowRedirects sends its redirect only if 3 s pass without a stop.
            if (what == Behaviour::redirectLoop || pause (3000))
                sendAll (fd, "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

            shutdown (fd, SHUT_WR);
            break;
        }

        // Just above the 100 bytes a second below which curl gives up by itself.
        case Behaviour::trickleBody:
            // Content-Length promises 100000000 bytes, but 12 bytes every 100 ms is only about 120
            // bytes a second, so the body never completes.
            if (sendAll (fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000000\r\n\r\n{"))
                while (pause (100) && sendAll (fd, std::string (12, ' ')))
                {
                }
            break;

        case Behaviour::stallMidBody:
            // The declared 1000 bytes are never reached, and the connection stays open until stop.
            if (sendAll (fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"Vandel\":\"0.7.0\","))
                while (pause (1000))
                {
                }
            break;
    }

    // Every path except the early returns in the read loop ends here and closes the socket once.
    close (fd);
}

// Binds port 0 to get a free port from the kernel, then closes the socket, so nothing listens on
// that port afterwards.
int findClosedPort()
{
    const int fd = socket (AF_INET, SOCK_STREAM, 0);
    auto address = loopbackAddress (0);
    bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    socklen_t length = sizeof (address);
    getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    close (fd);
    return ntohs (address.sin_port);
}
} // namespace vandel::test
