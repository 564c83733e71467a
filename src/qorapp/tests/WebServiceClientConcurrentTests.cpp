// The worker's calls never overlap, whatever the screens ask while one runs.
#include "SnapshotClient.h"
#include "testsupport/HttpTestServer.h"

using namespace webclienttest;

namespace {

constexpr char kSnapshotReply[] =
    "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
    "<q:TrafficFlowTakeSnapshotResponse xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\">"
    "<q:TrafficFlowTakeSnapshotResult>7</q:TrafficFlowTakeSnapshotResult></q:TrafficFlowTakeSnapshotResponse>"
    "</s:Body></s:Envelope>";

// Two Starts give one or two runs, one after the other.
TEST_F(ClientBaseTest, TwoQuickStartsNeverOverlapConcurrent) {
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    testsupport::HttpTestServer::Resource reply;
    reply.body = kSnapshotReply;
    reply.contentType = "text/xml; charset=utf-8";
    server.Serve(kPath, reply);
    SetEndpoint(server.Url(kPath));
    SnapshotClient client;
    client.Start();
    client.Start();
    ASSERT_TRUE(m_events->WaitForEnds(1));
    client.StopWorker(); // waits for a run still going
    EXPECT_FALSE(client.overlapped.load());
    EXPECT_GE(client.runs.load(), 1);
    EXPECT_LE(client.runs.load(), 2);
    EXPECT_EQ(client.attempts.load(), client.runs.load());
    EXPECT_EQ(server.RequestCount(), size_t(client.runs.load()));
    EXPECT_EQ(m_events->Ends().size(), size_t(client.runs.load()));
    for (int32_t end : m_events->Ends())
        EXPECT_EQ(end, kWebCallOk);
    EXPECT_EQ(client.Snapshot(), 7);
}

// A call that fails on the worker still ends with event 70, and the worker takes the next Start.
TEST_F(ClientBaseTest, EveryRunEndsWithItsEventAndTheWorkerGoesOnConcurrent) {
    SetEndpoint("http://127.0.0.1:" + std::to_string(RefusedPort()) + kPath);
    SnapshotClient client;
    for (size_t i = 1; i <= 3; ++i) {
        client.Start();
        ASSERT_TRUE(m_events->WaitForEnds(i));
    }
    EXPECT_EQ(m_events->Ends(), (std::vector<int32_t>{kWebCallFailed, kWebCallFailed, kWebCallFailed}));
}

} // namespace
