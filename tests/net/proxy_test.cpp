// The proxy choice as data: the configuration key over the system and the environment,
// each address's bypass rules, the log line without credentials; and the recognition of
// streams that a proxy keeps ending after the same silence.
#include <gtest/gtest.h>

#include <map>

#include "net/proxy.h"
#include "relay/idle_cuts.h"

namespace ostrel::proxy {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

platform::SystemProxy windows(std::string proxy, std::string bypass, std::string script = "", bool detect = false) {
    return platform::SystemProxy{true, std::move(proxy), std::move(bypass), detect, std::move(script)};
}

const std::string RELAY = "https://relay.example.com/api/stream";
const std::string PLAIN_RELAY = "http://relay.example.com/api/stream";

TEST(ProxyChoice, TheConfigurationKeyComesFirstThenWindowsThenTheEnvironment) {
    const auto env = env_of({{"https_proxy", "http://env-proxy:3128"}, {"http_proxy", "http://env-plain:3128"}});
    const auto win = windows("win-proxy:8080", "");
    struct Case {
        const char* name;
        Json configured;
        platform::SystemProxy system;
        Source source;
        std::string for_https, for_http;
    } cases[] = {
        {"address in the key", "http://conf-proxy:8080", win, Source::config, "http://conf-proxy:8080",
         "http://conf-proxy:8080"},
        {"\"none\" in the key", "none", win, Source::config_none, "", ""},
        {"\" None \" in the key", " None ", {}, Source::config_none, "", ""},
        {"empty key: the system", "", win, Source::windows, "win-proxy:8080", "win-proxy:8080"},
        {"absent key: the system", nullptr, win, Source::windows, "win-proxy:8080", "win-proxy:8080"},
        {"a key that is not text: the system", 3128, win, Source::windows, "win-proxy:8080", "win-proxy:8080"},
        {"no Windows setting: the environment",
         nullptr,
         {},
         Source::environment,
         "http://env-proxy:3128",
         "http://env-plain:3128"},
        {"Windows without a proxy: the environment", nullptr, windows("", "*.corp"), Source::environment,
         "http://env-proxy:3128", "http://env-plain:3128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Choice choice = decide(c.configured, c.system, env);
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(for_url(choice, RELAY), c.for_https);
        EXPECT_EQ(for_url(choice, PLAIN_RELAY), c.for_http);
    }
}

TEST(ProxyChoice, EnvironmentVariablesAsCurlReadsThem) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::string for_https, for_http;
    } cases[] = {
        {"nothing set", {}, "", ""},
        {"upper-case HTTPS_PROXY", {{"HTTPS_PROXY", "http://a:1"}}, "http://a:1", ""},
        {"lower case wins", {{"HTTPS_PROXY", "http://a:1"}, {"https_proxy", "http://b:2"}}, "http://b:2", ""},
        {"HTTP_PROXY is never read", {{"HTTP_PROXY", "http://a:1"}}, "", ""},
        {"all_proxy for both", {{"ALL_PROXY", "socks5h://s:1080"}}, "socks5h://s:1080", "socks5h://s:1080"},
        {"a scheme's own over all_proxy",
         {{"all_proxy", "http://all:1"}, {"http_proxy", "http://plain:2"}},
         "http://all:1",
         "http://plain:2"},
        {"blank values are unset", {{"https_proxy", "  "}, {"HTTPS_PROXY", "http://c:3"}}, "http://c:3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Choice choice = decide(nullptr, {}, env_of(c.vars));
        EXPECT_EQ(for_url(choice, RELAY), c.for_https);
        EXPECT_EQ(for_url(choice, PLAIN_RELAY), c.for_http);
    }
}

// Loopback goes direct past a proxy of the system, never past the configured one (a local
// tunnel); no_proxy follows curl's rules.
TEST(ProxyChoice, BypassRulesOfTheEnvironment) {
    const std::string proxy = "http://p:3128";
    const Choice system = decide(nullptr, {},
                                 env_of({{"http_proxy", proxy},
                                         {"https_proxy", proxy},
                                         {"NO_PROXY", ".corp.example, intranet ,10.0.0.0/8,[fd00::1]"}}));
    const Choice configured = decide(proxy, {}, env_of({{"no_proxy", "*"}}));
    struct Case {
        std::string url;
        bool system_direct;
    } cases[] = {
        {"http://127.0.0.1:8765/api/stream", true},
        {"http://127.45.6.7/api", true},
        {"http://localhost:8765/api", true},
        {"http://LOCALHOST./api", true},
        {"http://relay.localhost/api", true},
        {"http://[::1]:8765/api", true},
        {"http://user:pw@127.0.0.1/api", true},
        {"https://relay.corp.example/api", true},
        {"https://corp.example/api", true},
        {"https://notcorp.example/api", false},
        {"https://intranet/api", true},
        {"https://intranet.other/api", false},
        {"http://10.20.30.40/api", true},
        {"http://11.0.0.1/api", false},
        {"http://[fd00::1]:80/api", true},
        {"http://128.0.0.1/api", false},
        {"https://relay.example.com/api", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(for_url(system, c.url), c.system_direct ? "" : proxy);
        EXPECT_EQ(for_url(configured, c.url), proxy);
    }
    const Choice everything = decide(nullptr, {}, env_of({{"https_proxy", proxy}, {"no_proxy", "*"}}));
    EXPECT_EQ(for_url(everything, RELAY), "");
}

TEST(ProxyChoice, WindowsInternetSettings) {
    struct Case {
        const char* name;
        platform::SystemProxy system;
        std::string url;
        std::string proxy;
    } cases[] = {
        {"one proxy for all", windows("p:8080", ""), RELAY, "p:8080"},
        {"per scheme: https", windows("http=a:80;https=b:443", ""), RELAY, "b:443"},
        {"per scheme: http", windows("http=a:80;https=b:443", ""), PLAIN_RELAY, "a:80"},
        {"per scheme, none for https", windows("http=a:80", ""), RELAY, ""},
        {"socks only", windows("socks=s:1080", ""), RELAY, "socks4://s:1080"},
        {"<local>: a name without a dot", windows("p:8080", "<local>"), "https://intranet/x", ""},
        {"<local>: a dotted name still proxied", windows("p:8080", "<local>"), RELAY, "p:8080"},
        {"wildcard domain", windows("p:8080", "*.example.com;10.*"), RELAY, ""},
        {"wildcard address", windows("p:8080", "*.corp; 10.*"), "http://10.1.2.3/x", ""},
        {"wildcard, case ignored", windows("p:8080", "*.EXAMPLE.COM"), RELAY, ""},
        {"no pattern matches", windows("p:8080", "*.corp;10.*"), RELAY, "p:8080"},
        {"loopback bypassed", windows("p:8080", ""), "http://127.0.0.1:8765/x", ""},
        {"<-loopback> keeps loopback proxied", windows("p:8080", "<-loopback>"), "http://127.0.0.1:8765/x", "p:8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Choice choice = decide(nullptr, c.system, env_of({{"https_proxy", "http://env:1"}}));
        EXPECT_EQ(choice.source, Source::windows);
        EXPECT_EQ(for_url(choice, c.url), c.proxy);
    }
}

// A configuration script or detection is not followed: direct, and the log says so.
TEST(ProxyChoice, WindowsAutomaticConfigurationGoesDirectAndIsLogged) {
    const auto env = env_of({{"https_proxy", "http://env:1"}});
    Choice script = decide(nullptr, windows("", "", "http://wpad.corp/proxy.pac"), env);
    EXPECT_EQ(script.source, Source::direct);
    EXPECT_EQ(for_url(script, RELAY), "");
    EXPECT_NE(describe(script).find("http://wpad.corp/proxy.pac"), std::string::npos);
    EXPECT_NE(describe(script).find("não seguida"), std::string::npos);
    Choice detect = decide(nullptr, windows("", "", "", true), env);
    EXPECT_EQ(for_url(detect, RELAY), "");
    EXPECT_NE(describe(detect).find("auto-detect"), std::string::npos);
    // A manual proxy beside a script: the proxy, and the script named as not followed.
    Choice both = decide(nullptr, windows("p:8080", "", "http://wpad.corp/proxy.pac"), env);
    EXPECT_EQ(for_url(both, RELAY), "p:8080");
    EXPECT_NE(describe(both).find("não seguida"), std::string::npos);
}

TEST(ProxyChoice, CredentialsNeverReachTheLogLine) {
    EXPECT_EQ(without_credentials("http://user:s3cr3t@proxy.corp:3128"), "http://proxy.corp:3128");
    EXPECT_EQ(without_credentials("user:s3cr3t@proxy.corp:3128"), "proxy.corp:3128");
    EXPECT_EQ(without_credentials("http://u:p@ss@proxy.corp:3128/"), "http://proxy.corp:3128/");
    EXPECT_EQ(without_credentials("http://u:pa/ss?#@proxy.corp:3128"), "http://proxy.corp:3128");
    EXPECT_EQ(without_credentials("u:/s3cr3t@proxy.corp:3128"), "proxy.corp:3128");
    EXPECT_EQ(without_credentials("http://proxy.corp:3128/"), "http://proxy.corp:3128/");
    EXPECT_EQ(without_credentials("http://proxy.corp:3128"), "http://proxy.corp:3128");
    EXPECT_EQ(without_credentials(""), "");
    const std::string secret = "s3cr3t";
    const Choice choices[] = {
        decide("http://user:s3cr3t@proxy.corp:3128", {}, env_of({})),
        decide("http://user:s3cr3t/x@proxy.corp:3128", {}, env_of({})),
        decide(nullptr, {}, env_of({{"https_proxy", "http://user:s3cr3t@a:1"}, {"http_proxy", "http://u:s3cr3t@b:2"}})),
        decide(nullptr, windows("http=user:s3cr3t@w:1;https=w:2", "*.corp"), env_of({})),
    };
    for (const auto& choice : choices) {
        const std::string line = describe(choice);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find(secret), std::string::npos);
        EXPECT_EQ(line.find("user"), std::string::npos);
        EXPECT_TRUE(line.starts_with("proxy: "));
    }
    EXPECT_EQ(describe(choices[0]), "proxy: http://proxy.corp:3128 (configuração)");
    EXPECT_EQ(describe(decide("none", {}, env_of({{"https_proxy", "http://a:1"}}))),
              "proxy: nenhum (\"none\" na configuração) — conexão direta");
    EXPECT_EQ(describe(decide(nullptr, {}, env_of({}))), "proxy: nenhum — conexão direta");
}

TEST(ProxyChoice, HostOfAnAddress) {
    EXPECT_EQ(host_of("https://Relay.Example.com:443/api?q=1"), "relay.example.com");
    EXPECT_EQ(host_of("http://u:p@h/x"), "h");
    EXPECT_EQ(host_of("http://[::1]:8765/x"), "::1");
    EXPECT_EQ(host_of("http://h?x=@y"), "h");
    EXPECT_EQ(host_of("no-scheme"), "");
}

}  // namespace
}  // namespace ostrel::proxy

namespace ostrel::feed {
namespace {

// Ends of open streams, each after some seconds without data: when does the log speak?
TEST(IdleCuts, RecognisesTheSameSilenceThreeTimesInARowOnce) {
    struct Case {
        const char* name;
        std::vector<double> quiet;
        int reported_at;  // index of the end that reports; -1: none
    } cases[] = {
        {"three alike", {5.1, 5.0, 5.3}, 2},
        {"tinyproxy's whole seconds", {5.0, 6.0, 5.2}, 2},
        {"long limits agree within a quarter", {60, 75, 70}, 2},
        {"two are not a pattern", {5.1, 5.2}, -1},
        {"a different silence starts again", {5.1, 5.2, 20, 20.5, 21}, 4},
        {"short silences are not idle cuts", {0.2, 0.3, 0.1, 0.5}, -1},
        {"a short one breaks the run", {5, 5, 0.2, 5, 5}, -1},
        {"reported once only", {5, 5, 5, 5, 5, 5, 5}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IdleCuts cuts;
        int reported = -1;
        for (size_t i = 0; i < c.quiet.size(); ++i) {
            auto end = cuts.ended(c.quiet[i]);
            if (end.report) {
                EXPECT_EQ(reported, -1) << "reported twice";
                reported = static_cast<int>(i);
                EXPECT_GE(end.limit_s, IdleCuts::MIN_QUIET_S);
            }
        }
        EXPECT_EQ(reported, c.reported_at);
    }
}

TEST(IdleCuts, LaterEndsThatFitThePatternAreKnownOthersAreNot) {
    IdleCuts cuts;
    cuts.ended(5.1);
    cuts.ended(5.2);
    EXPECT_TRUE(cuts.ended(5.0).report);
    EXPECT_TRUE(cuts.ended(5.4).known);
    EXPECT_FALSE(cuts.ended(30).known);
    EXPECT_FALSE(cuts.ended(0.1).known);
    EXPECT_FALSE(cuts.ended(5.2).report);
    cuts.interrupted();  // a read limit of the client's own: the pattern stays known
    EXPECT_TRUE(cuts.ended(5.0).known);
}

}  // namespace
}  // namespace ostrel::feed
