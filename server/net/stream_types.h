#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace pv::server {

// Every client socket lives on a strand of its own, and says so in its type: handlers dispatch
// through the strand directly instead of through a type-erased executor (a copy, a shared count
// and a virtual call per operation, a tenth of the CPU per relayed frame in a profile).
using SocketStrand = boost::asio::strand<boost::asio::io_context::executor_type>;
using StrandSocket = boost::asio::ip::tcp::socket::rebind_executor<SocketStrand>::other;
using PlainStream = boost::beast::basic_stream<boost::asio::ip::tcp, SocketStrand>;
using TlsStream = boost::beast::ssl_stream<PlainStream>;

}  // namespace pv::server
