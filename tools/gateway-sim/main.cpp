// tovik-gateway-sim: the chat service's gateway and its file host on loopback, for running the
// client locally.

#include "tools/gateway-sim/src/gateway_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Global because a signal handler is passed nothing but the signal number. The handler writes to
// [1] and the event loop watches [0]; both are -1 until quitOnSignals creates the pair.
int signalPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions. write() is one and QCoreApplication::quit()
// is not, so the byte merely wakes the event loop, which then quits in normal context.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so that the simulator closes its links and its database.
void quitOnSignals(QCoreApplication& app) {
    // Without the pair no handler is installed, and both signals keep their default action of
    // ending the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    // The application owns the notifier. A byte written before exec() starts waits in the socket
    // and is noticed once the loop runs.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    // The handlers go in last, when signalPipe[1] is already a valid descriptor.
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// An absent option yields the fallback, where nullopt stands for no port at all. Text that is no
// number, or one outside 0 to 65535, throws, and main turns that into exit code 1.
std::optional<quint16> portOption(const QCommandLineParser& parser, const QString& name,
                                  std::optional<quint16> fallback) {
    if (!parser.isSet(name)) {
        return fallback;
    }
    bool ok = false;
    // Parsed as int so that the range is checked before narrowing: 65536 cast straight to quint16
    // would become 0.
    const int port = parser.value(name).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        throw std::runtime_error("bad --" + name.toStdString());
    }
    return static_cast<quint16>(port);
}

// `bytes` is the decoded length, so 32 asks for 64 digits. An option that was not given reads as
// empty text and fails the same length check.
QByteArray hexOption(const QCommandLineParser& parser, const QString& name, qsizetype bytes) {
    const QByteArray hex = parser.value(name).toLatin1();
    const QByteArray decoded = QByteArray::fromHex(hex);
    // fromHex() skips characters that are not hex digits, so the sizes alone prove little. For one
    // byte, "0g" has two characters and decodes to one byte, but encodes back to "00" and is
    // refused. Lowering the case lets upper-case digits through, as toHex() writes lower case.
    if (hex.size() != 2 * bytes || decoded.size() != bytes || decoded.toHex() != hex.toLower()) {
        throw std::runtime_error("--" + name.toStdString() + " needs " + std::to_string(bytes) +
                                 " bytes in hexadecimal");
    }
    return decoded;
}

// Without --server-config the key, counter block and form options are not looked at. With it, the
// key and counter block become mandatory, because hexOption throws when they are missing.
void readServerConfig(const QCommandLineParser& parser, gwsim::GatewaySim::Options& options) {
    const QString path = parser.value(QStringLiteral("server-config"));
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    options.serverConfig = gwsim::ServerConfigSpec::fromJson(file.readAll());
    options.configKey = hexOption(parser, QStringLiteral("config-key"), 32);
    options.configIv = hexOption(parser, QStringLiteral("config-iv"), 16);
    // Only the exact word "object" changes the form; other values leave the default of Options.
    if (parser.value(QStringLiteral("config-form")) == QStringLiteral("object")) {
        options.configAnswerForm = gwsim::ConfigAnswerForm::object;
    }
}

} // namespace

// Collects the options, starts the simulator, announces its addresses and then runs the event loop
// until a signal or another quit. Whatever throws before the announcement ends in exit code 1.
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
         QStringLiteral("Write the CA certificate to this file (with --tls-port or --https-port)."),
         QStringLiteral("file")},
        {QStringLiteral("seed"), QStringLiteral("Seed file with demo users, contacts, groups."),
         QStringLiteral("file")},
        {QStringLiteral("scale"),
         QStringLiteral("Also generate a large account: USER:DIALOGSxMESSAGES, e.g. "
                        "alice:500x200 (100,000 messages)."),
         QStringLiteral("spec")},
        {QStringLiteral("db"), QStringLiteral("SQLite file for the state (default: in memory)."),
         QStringLiteral("file")},
        {QStringLiteral("activation-code"),
         QStringLiteral("Code that activates new accounts (default 12345; the activation page "
                        "takes five digits)."),
         QStringLiteral("code")},
        {QStringLiteral("echo-first"),
         QStringLiteral("Send notifications before the response that caused them.")},
        {QStringLiteral("http-port"),
         QStringLiteral("Plain HTTP port of the file host and configuration endpoint (default "
                        "9080); file URLs use it unless --https-port is given."),
         QStringLiteral("port")},
        {QStringLiteral("https-port"),
         QStringLiteral("Also serve HTTPS on this port (same CA as --tls-port); file URLs use it."),
         QStringLiteral("port")},
        {QStringLiteral("file-host"), QStringLiteral("Host name in file URLs (default 127.0.0.1)."),
         QStringLiteral("name")},
        {QStringLiteral("files"),
         QStringLiteral("Folder for uploaded files (default: beside --db, else temporary)."),
         QStringLiteral("dir")},
        {QStringLiteral("server-config"),
         QStringLiteral("JSON server configuration for POST /api (needs --config-key and "
                        "--config-iv)."),
         QStringLiteral("file")},
        {QStringLiteral("config-key"),
         QStringLiteral("AES-256 key of the configuration, 64 hex digits."), QStringLiteral("hex")},
        {QStringLiteral("config-iv"),
         QStringLiteral("Initial counter block of the configuration, 32 hex digits."),
         QStringLiteral("hex")},
        {QStringLiteral("config-form"),
         QStringLiteral("Answer form of POST /api: plain (default) or object."),
         QStringLiteral("form")},
    });
    // Prints a message and exits by itself on --help, an unknown option or a missing value, so the
    // code below runs only with options declared above.
    parser.process(app);

    gwsim::GatewaySim::Options options;
    // Declared outside the try block because the simulator must live on through the event loop.
    std::unique_ptr<gwsim::GatewaySim> sim;
    try {
        options.tcpPort = portOption(parser, QStringLiteral("port"), quint16{9000});
        options.tlsPort = portOption(parser, QStringLiteral("tls-port"), std::nullopt);
        options.caFilePath = parser.value(QStringLiteral("ca-out"));
        options.seedFile = parser.value(QStringLiteral("seed"));
        options.scale = parser.value(QStringLiteral("scale"));
        options.databasePath = parser.value(QStringLiteral("db"));
        // Tested with isSet() because value() of an absent option is empty and would overwrite the
        // default held in Options. The file host name below is treated alike.
        if (parser.isSet(QStringLiteral("activation-code"))) {
            options.activationCode = parser.value(QStringLiteral("activation-code"));
        }
        options.echoBeforeResponse = parser.isSet(QStringLiteral("echo-first"));
        options.httpPort = portOption(parser, QStringLiteral("http-port"), quint16{9080});
        options.httpsPort = portOption(parser, QStringLiteral("https-port"), std::nullopt);
        // Tests whether the option was given, not its number, so --https-port 0 also turns plain
        // file URLs off.
        options.plainFileUrls = !options.httpsPort;
        if (parser.isSet(QStringLiteral("file-host"))) {
            options.fileHostName = parser.value(QStringLiteral("file-host"));
        }
        options.fileStorePath = parser.value(QStringLiteral("files"));
        // With --db /tmp/s.db and no --files the folder is /tmp/s.db.files. With neither option
        // the path stays empty.
        if (options.fileStorePath.isEmpty() && !options.databasePath.isEmpty()) {
            // Files outlive a restart exactly when the state does.
            options.fileStorePath = options.databasePath + QStringLiteral(".files");
        }
        readServerConfig(parser, options);
        options.logRequests = true;
        QElapsedTimer seeding;
        seeding.start();
        // The timer spans just this call, so the figure printed below leaves out option parsing;
        // 1500 ms prints as 1.5 s.
        sim = gwsim::GatewaySim::start(options);
        std::fprintf(stderr, "tovik-gateway-sim: state ready in %.1f s\n",
                     static_cast<double>(seeding.elapsed()) / 1000.0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovik-gateway-sim: %s\n", error.what());
        return 1;
    }

    // One line built from several calls, ended by the file URL below. A port of 0 from the
    // simulator leaves its part out.
    std::fprintf(stderr, "tovik-gateway-sim: listening on 127.0.0.1:%u", sim->tcpPort());
    if (sim->tlsPort() != 0) {
        std::fprintf(stderr, ", TLS on 127.0.0.1:%u", sim->tlsPort());
    }
    std::fprintf(stderr, ", HTTP on 127.0.0.1:%u", sim->httpPort());
    if (sim->httpsPort() != 0) {
        std::fprintf(stderr, ", HTTPS on 127.0.0.1:%u", sim->httpsPort());
    }
    if (!sim->caCertificatePath().isEmpty()) {
        std::fprintf(stderr, " (CA %s)", qPrintable(sim->caCertificatePath()));
    }
    std::fprintf(stderr, "; files at %s\n", qPrintable(sim->fileBaseUrl()));
    // Installed only now, so a signal during a long start still ends the process immediately.
    quitOnSignals(app);
    const int code = QCoreApplication::exec();
    // Destroys the simulator after the loop has ended but while the application object still
    // exists.
    sim.reset();
    return code;
}
