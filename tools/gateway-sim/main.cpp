// tovik-gateway-sim: the chat service's gateway on loopback, for running the client locally.

#include "tools/gateway-sim/src/gateway_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so that the simulator closes its links and its database.
void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

std::optional<quint16> portOption(const QCommandLineParser& parser, const QString& name,
                                  std::optional<quint16> fallback) {
    if (!parser.isSet(name)) {
        return fallback;
    }
    bool ok = false;
    const int port = parser.value(name).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        throw std::runtime_error("bad --" + name.toStdString());
    }
    return static_cast<quint16>(port);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovik-gateway-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the chat service's gateway on 127.0.0.1 for the Tovik client."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Plain TCP port (default 9000)."),
         QStringLiteral("port")},
        {QStringLiteral("tls-port"), QStringLiteral("Also listen with TLS on this port."),
         QStringLiteral("port")},
        {QStringLiteral("ca-out"),
         QStringLiteral("Write the TLS CA certificate to this file (with --tls-port)."),
         QStringLiteral("file")},
        {QStringLiteral("seed"), QStringLiteral("Seed file with demo users, contacts, groups."),
         QStringLiteral("file")},
        {QStringLiteral("db"), QStringLiteral("SQLite file for the state (default: in memory)."),
         QStringLiteral("file")},
        {QStringLiteral("activation-code"),
         QStringLiteral("Code that activates new accounts (default 123456)."),
         QStringLiteral("code")},
        {QStringLiteral("echo-first"),
         QStringLiteral("Send notifications before the response that caused them.")},
    });
    parser.process(app);

    gwsim::GatewaySim::Options options;
    std::unique_ptr<gwsim::GatewaySim> sim;
    try {
        options.tcpPort = portOption(parser, QStringLiteral("port"), quint16{9000});
        options.tlsPort = portOption(parser, QStringLiteral("tls-port"), std::nullopt);
        options.caFilePath = parser.value(QStringLiteral("ca-out"));
        options.seedFile = parser.value(QStringLiteral("seed"));
        options.databasePath = parser.value(QStringLiteral("db"));
        if (parser.isSet(QStringLiteral("activation-code"))) {
            options.activationCode = parser.value(QStringLiteral("activation-code"));
        }
        options.echoBeforeResponse = parser.isSet(QStringLiteral("echo-first"));
        options.logRequests = true;
        sim = gwsim::GatewaySim::start(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovik-gateway-sim: %s\n", error.what());
        return 1;
    }

    std::fprintf(stderr, "tovik-gateway-sim: listening on 127.0.0.1:%u", sim->tcpPort());
    if (sim->tlsPort() != 0) {
        std::fprintf(stderr, ", TLS on 127.0.0.1:%u (CA %s)", sim->tlsPort(),
                     qPrintable(sim->caCertificatePath()));
    }
    std::fprintf(stderr, "\n");
    quitOnSignals(app);
    const int code = QCoreApplication::exec();
    sim.reset();
    return code;
}
