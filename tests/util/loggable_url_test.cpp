#include "util/loggable_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct url_case
{
    const char* given;
    const char* logged;
};

class loggable_url_test : public testing::TestWithParam<url_case>
{};

TEST_P(loggable_url_test, keeps_scheme_host_and_path_only)
{
    EXPECT_EQ(zan::util::loggable_url(GetParam().given), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
  cases,
  loggable_url_test,
  testing::Values(
    url_case{ "https://cdn.example.com/audio/take%201.wav",
              "https://cdn.example.com/audio/take%201.wav" },
    url_case{ "https://bucket.s3.example.com/a.wav?X-Amz-Signature=abc123&X-Amz-Credential=key",
              "https://bucket.s3.example.com/a.wav" },
    url_case{ "https://user:secret@host.example/a.flac#token=1", "https://host.example/a.flac" },
    url_case{ "https://us@r:p@ss@host.example/x", "https://host.example/x" },
    url_case{ "http://host.example:8443/path", "http://host.example/path" },
    url_case{ "http://[::1]:8080/a?b", "http://[::1]/a" },
    url_case{ "https://host.example?sig=1", "https://host.example" },
    url_case{ "https://host.example#frag", "https://host.example" },
    url_case{ "not a url?token=1", "not a url" },
    url_case{ "", "" }),
  [](const testing::TestParamInfo<url_case>& info) { return std::to_string(info.index); });

} // namespace
