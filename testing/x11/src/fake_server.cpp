/*
 * Runs a minimal X server on a thread of the test process. start() binds a socket, makes a wake
 * pipe and starts the thread; serve() then accepts clients one after another and hands each to
 * serve_client(). The destructor writes one byte to the pipe that nobody reads, so it stays
 * readable and ends both poll loops. The descriptors are set before the thread starts and closed
 * after it is joined, so they need no lock.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "x11_testing/xvfb.hpp"

namespace x11_testing {

namespace {

// Display numbers far above those Xvfb picks first.
constexpr int kFirstDisplay = 2300;
// Included in the search, which stays at four digits.
constexpr int kLastDisplay = 2999;

// Low byte first whatever the host's order: 0x1234 is stored as 34 12.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x00200000 is stored as 00 00 20 00.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

// True only when all `n` bytes have arrived; end of stream and errors give false. Zero bytes
// succeed without a read, which requests without a body rely on.
bool read_all(int fd, std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t got = read(fd, data, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// A write may take only part of the buffer, so `done` marks where the next one goes on.
bool write_all(int fd, const std::vector<std::uint8_t>& b) {
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t put = write(fd, b.data() + done, b.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The connection-setup reply: little-endian, one screen of depth 24.
std::vector<std::uint8_t> setup_reply() {
    std::vector<std::uint8_t> d;
    const std::string vendor = "test";
    put32(d, 1);           // release
    put32(d, 0x00200000);  // resource-id base
    put32(d, 0x001FFFFF);  // resource-id mask
    put32(d, 0);           // motion buffer
    put16(d, static_cast<std::uint16_t>(vendor.size()));
    put16(d, 65535);  // maximum request length
    d.push_back(1);   // screens
    d.push_back(1);   // pixmap formats
    d.push_back(0);   // image byte order LSBFirst
    d.push_back(0);   // bitmap bit order
    d.push_back(32);  // scanline unit
    d.push_back(32);  // scanline pad
    d.push_back(8);   // min keycode
    d.push_back(255);
    put32(d, 0);
    // The vendor is padded to a multiple of four bytes; "test" needs no padding, but what follows
    // must stay aligned if the text changes.
    d.insert(d.end(), vendor.begin(), vendor.end());
    while (d.size() % 4 != 0) d.push_back(0);
    // format: depth 24, 32 bits per pixel, pad 32
    d.insert(d.end(), {24, 32, 32, 0, 0, 0, 0, 0});
    // screen
    put32(d, 0x100);  // root
    put32(d, 0x101);  // colormap
    put32(d, 0xFFFFFF);
    put32(d, 0);
    put32(d, 0);
    put16(d, 640);
    put16(d, 480);
    put16(d, 170);
    put16(d, 130);
    put16(d, 1);
    put16(d, 1);
    put32(d, 0x21);  // root visual
    d.push_back(0);
    d.push_back(0);
    d.push_back(24);
    d.push_back(1);  // one depth
    d.push_back(24);
    d.push_back(0);
    put16(d, 1);
    put32(d, 0);
    // Must equal the root visual given above, or clients looking up the root's visual find none.
    put32(d, 0x21);
    d.push_back(4);  // TrueColor
    d.push_back(8);
    put16(d, 256);
    put32(d, 0xFF0000);
    put32(d, 0x00FF00);
    put32(d, 0x0000FF);
    put32(d, 0);
    std::vector<std::uint8_t> out = {1, 0};
    put16(out, 11);
    put16(out, 0);
    // Counts four-byte units after the eight-byte head: the 116 bytes built here give 29. It is
    // computed last, so added fields are included.
    put16(out, static_cast<std::uint16_t>(d.size() / 4));
    out.insert(out.end(), d.begin(), d.end());
    return out;
}

// Serves one client until it leaves or `wake` becomes readable.
void serve_client(int fd, int wake) {
    std::uint8_t head[12];
    // Only little-endian clients are served, since put16() and the shifts below know no other
    // order.
    if (!read_all(fd, head, sizeof head) || head[0] != 'l') return;
    const std::size_t name = head[6] | (head[7] << 8);
    const std::size_t data = head[8] | (head[9] << 8);
    // Both parts are padded to four bytes on the wire: a name of 18 and data of 16 take 20 + 16 =
    // 36. The contents are not looked at, but must be read so that the next read starts at the
    // first request.
    std::vector<std::uint8_t> auth(((name + 3) & ~3u) + ((data + 3) & ~3u));
    if (!read_all(fd, auth.data(), auth.size())) return;
    if (!write_all(fd, setup_reply())) return;
    // Clients match replies to requests by this number, so requests that get no answer count too.
    // The first request is 1, and the value wraps at 16 bits as in the protocol.
    std::uint16_t sequence = 0;
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the client's data, so stopping wins over waiting requests. The byte stays
        // in the pipe for serve() to see.
        if (p[1].revents != 0) return;
        std::uint8_t req[4];
        if (!read_all(fd, req, 4)) return;
        ++sequence;
        // The length is in four-byte words and includes the four bytes just read: 3 words leave 8
        // bytes of body.
        std::size_t words = req[2] | (req[3] << 8);
        if (words == 0) return;  // no BIG-REQUESTS here
        std::vector<std::uint8_t> body((words - 1) * 4);
        if (!read_all(fd, body.data(), body.size())) return;
        if (req[0] == 98) {  // QueryExtension: never present
            std::vector<std::uint8_t> reply = {1, 0};
            put16(reply, sequence);
            put32(reply, 0);
            // Replies are at least 32 bytes; the zero fill covers the byte that says whether the
            // extension is present.
            reply.resize(32, 0);
            if (!write_all(fd, reply)) return;
        }
    }
}

}  // namespace

std::expected<std::unique_ptr<FakeServer>, std::string> FakeServer::start() {
    // The constructor is private, so make_unique cannot be used. From here on the destructor
    // cleans up after a failed start.
    std::unique_ptr<FakeServer> server(new FakeServer());
    for (int n = kFirstDisplay; n <= kLastDisplay && server->listen_fd_ < 0; ++n) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Abstract name: a zero byte, then the path a display socket has.
        const int path_len =
            std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "/tmp/.X11-unix/X%d", n);
        // An abstract name is compared over its full length, so the length covers the zero byte
        // and the path but no terminator: for display 2300, 1 + 20 bytes after the family field.
        const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                                     static_cast<std::size_t>(path_len));
        // A name in use makes bind() fail, and the loop moves on to the next number.
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 4) == 0) {
            server->listen_fd_ = fd;
            char name[16];
            std::snprintf(name, sizeof name, ":%d", n);
            server->display_ = name;
        } else {
            close(fd);
        }
    }
    if (server->listen_fd_ < 0 || pipe2(server->wake_fds_, O_CLOEXEC) != 0) {
        return std::unexpected(std::string("fake X server: no free display"));
    }
    // The object is on the heap, so this address holds when the unique_ptr moves.
    FakeServer* self = server.get();
    server->thread_ = std::thread([self] { self->serve(); });
    return server;
}

void FakeServer::serve() {
    for (;;) {
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents != 0) return;
        const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Further clients wait in the listen queue until this one is done.
        serve_client(client, wake_fds_[0]);
        close(client);
    }
}

// Wakes the thread, joins it and only then closes the descriptors it polls. After a failed start
// they may still be -1 and there is no thread.
FakeServer::~FakeServer() {
    if (wake_fds_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = write(wake_fds_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : {listen_fd_, wake_fds_[0], wake_fds_[1]}) {
        if (fd >= 0) close(fd);
    }
}

}  // namespace x11_testing
