/*
 * Stands in for the cluster link in hub tests by keeping the other nodes as public tables that the
 * test fills and later inspects. `holders` maps a device to the node that holds it, and `alive`
 * lists the nodes that accept frames. Every call finishes synchronously, running its callback
 * before it returns. `claim`, `send`, `replace` and `announcePresence` also append what they were
 * given to a record vector, so assertions can read it afterwards.
 */
#pragma once

#include "server/signaling/cluster_link.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pv::server {

// Other nodes as a table the test fills: which node holds which device, which nodes are alive.
// Records what the hub sends them; answers at once.
class FakeClusterLink final : public ClusterLink {
public:
    const std::string& nodeId() const override { return node_; }
    void start(Inbound) override {}
    void stop() override {}

    // Takes the device for this node unconditionally and reports the previous holder, or an empty
    // string when there was none; e.g. holders {d1: node-b} gives done("node-b") and leaves {d1:
    // node-a}.
    void claim(const std::string& pvId, std::uint64_t, std::function<void(std::string)> done) override
    {
        std::string previous = holders[pvId];
        holders[pvId] = node_;
        claims.push_back(pvId);
        if (done) done(previous);
    }
    void release(const std::string& pvId, std::uint64_t, std::function<void(bool)> done) override
    {
        // Drops the entry only when this node holds it; releasing a device held by node-b leaves
        // the table as it was and reports false.
        const bool held = holders[pvId] == node_;
        if (held) holders.erase(pvId);
        if (done) done(held);
    }
    void locate(std::vector<std::string> pvIds, std::function<void(std::vector<std::string>)> done) override
    {
        std::vector<std::string> nodes;
        // The result stays aligned with the input, one entry per id, with an empty string for
        // devices no node holds.
        for (const auto& id : pvIds) nodes.push_back(holders.count(id) ? holders[id] : "");
        done(nodes);
    }
    void send(const std::string& node, const RoutedFrame& frame, std::function<void(bool)> done) override
    {
        sent.emplace_back(node, frame);
        // The frame is always recorded, but delivery reports success only for nodes listed in
        // `alive`.
        if (done) done(alive.count(node) > 0);
    }
    void replace(const std::string& node, const std::string& pvId) override { replaced.emplace_back(node, pvId); }
    void announcePresence(const std::string& pvId, bool online, std::int64_t) override
    {
        announced.emplace_back(pvId, online);
    }
    void attempt(const std::string&, int, std::int64_t, std::function<void(std::optional<std::int64_t>)> done) override
    {
        // Counts every call: the first `attemptLimit` calls get nullopt and later ones get a
        // value, so a test lowers `attemptLimit` to change the answer; e.g. with a limit of 2,
        // calls 1 and 2 get nullopt and call 3 gets a value.
        done(++attempts > attemptLimit ? std::optional<std::int64_t>(7) : std::nullopt);
    }

    std::map<std::string, std::string> holders;  // device -> node
    std::set<std::string> alive;
    std::vector<std::string> claims;
    std::vector<std::pair<std::string, RoutedFrame>> sent;
    std::vector<std::pair<std::string, std::string>> replaced;
    std::vector<std::pair<std::string, bool>> announced;
    int attempts = 0;
    int attemptLimit = 1000;

private:
    // The identity this fake reports, and the node that `claim` writes into `holders`.
    std::string node_ = "node-a";
};

}  // namespace pv::server
