#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// /proc/self/maps lists every file mapped into the process, so a libcurl.so line means it has been
// loaded.
bool curlLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libcurl.so") != std::string::npos) return true;
  }
  return false;
}

// Returning the full byte count tells libcurl the data was consumed.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// One test: whether libcurl is mapped is a property of the whole process.
TEST(LazyCurl, LoadsOnFirstTransferAndPassesEveryArgumentKind) {
  // Nothing earlier in this process may have loaded libcurl.
  ASSERT_FALSE(curlLoaded());
  EXPECT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  // A share handle and its options wait for the first transfer.
  CURLSH* share = curl_share_init();
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS), CURLSHE_OK);
  EXPECT_FALSE(curlLoaded());

  char path[] = "/tmp/qv-lazycurl-XXXXXX";
  // mkstemp fills in the X's and creates the file. It is closed and then rewritten with ten bytes.
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(path) << "0123456789";

  CURL* h = curl_easy_init();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(curlLoaded());
  std::string got;
  std::string url = std::string("file://") + path;
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_SHARE, share), CURLE_OK);                      // the share, made real
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_URL, url.c_str()), CURLE_OK);                   // a string
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect), CURLE_OK);             // a function
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_WRITEDATA, &got), CURLE_OK);                    // a pointer
  // Resuming at offset 3 of "0123456789" gives "3456789", which is 7 bytes, the size getinfo
  // reports below.
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t{3}), CURLE_OK);  // an offset
  EXPECT_EQ(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 5000L), CURLE_OK);                 // a long
  EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
  EXPECT_EQ(got, "3456789");
  curl_off_t size = 0;
  EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
  EXPECT_EQ(size, 7);
  EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
  curl_easy_cleanup(h);
  // The easy handle is cleaned up first, so the share is no longer in use and cleanup succeeds.
  EXPECT_EQ(curl_share_cleanup(share), CURLSHE_OK);
  std::remove(path);
  curl_global_cleanup();
}

}  // namespace
