#pragma once
// The account and computation service run inside another program for use on one machine (the
// command line's export, the application's local set-up). This header is all such a program
// sees of the service: it compiles against none of the service's headers or outside libraries
// (SQLite, libsodium, cpp-httplib, OpenSSL) and only links them.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace Lanternfig::Service {

class Service;

class LocalService {
public:
    // The constructor's failure when its database or files cannot be made or written in
    // `dataDirectory` (most often a full disk; also a folder without write access). The message is
    // the cause; the caller, which chose the folder, knows what the user can do about it.
    class StorageError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Starts serving plain HTTP on 127.0.0.1 with a free port, its database and outbox in
    // `dataDirectory`, in local mode (the first sign-in with an address creates that account).
    // Connections are accepted once it returns; throws StorageError when the database cannot be
    // opened, another exception when the port cannot.
    explicit LocalService(const std::filesystem::path& dataDirectory);
    // Stops the service when it still runs.
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Stops accepting, finishes the requests in progress and joins the threads; a second call does
    // nothing.
    void Stop();
    // "http://127.0.0.1:PORT/": the clients' base address (still the same after Stop).
    const std::string& BaseAddress() const { return baseAddress; }

private:
    std::unique_ptr<Service> service;
    std::string baseAddress;
};

} // namespace Lanternfig::Service
