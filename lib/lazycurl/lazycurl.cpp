// libcurl, loaded on first use.
//
// Linking libcurl directly makes the dynamic loader map and relocate it and
// the thirty-odd libraries it depends on (TLS, Kerberos, LDAP, SSH, IDN, ...)
// at every start, even for commands that never make a request: that was most
// of what `qv version` cost. This library defines the libcurl functions qv
// calls; each finds the real one with dlsym after libcurl.so.4 has been opened
// once (with RTLD_NOW, under a once-flag).
//
// Creating a share handle does not load libcurl: its options are kept and
// replayed when a transfer first uses the handle (CURLOPT_SHARE), so building
// a REST client costs nothing until a request is made.
//
// When libcurl cannot be loaded, functions fail the way libcurl reports
// failures (CURLE_FAILED_INIT, a null handle) and curl_easy_strerror explains.
//
// To call another libcurl function, add a FORWARD line below; the compiler
// checks it against <curl/curl.h>.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* kSoname = "libcurl.so.4";

struct Library {
  void* handle = nullptr;
  std::string error;
  long initFlags = CURL_GLOBAL_DEFAULT;
  bool initAsked = false;
};

Library& lib() {
  static Library l;
  return l;
}

std::once_flag& loadOnce() {
  static std::once_flag once;
  return once;
}

// The real function `name`, loading libcurl (and running its global
// initialisation) the first time; null when libcurl is missing.
void* sym(const char* name) {
  std::call_once(loadOnce(), [] {
    Library& l = lib();
    l.handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (l.handle == nullptr) {
      const char* e = ::dlerror();
      l.error = std::string("cannot load ") + kSoname + ": " + (e != nullptr ? e : "unknown error");
      return;
    }
    // libcurl must be initialised before any other call; do it here with the
    // flags the program asked for (or the default), once.
    auto init = reinterpret_cast<CURLcode (*)(long)>(::dlsym(l.handle, "curl_global_init"));
    if (init != nullptr) init(l.initFlags);
  });
  if (lib().handle == nullptr) return nullptr;
  return ::dlsym(lib().handle, name);
}

template <class F>
F real(F, const char* name) {
  return reinterpret_cast<F>(sym(name));
}

// A share handle whose creation waits for the first transfer that uses it.
struct LazyShare {
  struct Setting {
    CURLSHoption option;
    int i = 0;                           // CURLSHOPT_SHARE, CURLSHOPT_UNSHARE
    void* p = nullptr;                   // CURLSHOPT_USERDATA
    curl_lock_function lock = nullptr;   // CURLSHOPT_LOCKFUNC
    curl_unlock_function unlock = nullptr;  // CURLSHOPT_UNLOCKFUNC
  };
  std::mutex mu;
  CURLSH* real = nullptr;
  bool failed = false;
  std::vector<Setting> settings;

  CURLSHcode apply(const Setting& s) {
    auto f = ::real(&::curl_share_setopt, "curl_share_setopt");
    if (f == nullptr) return CURLSHE_NOT_BUILT_IN;
    switch (s.option) {
      case CURLSHOPT_SHARE:
      case CURLSHOPT_UNSHARE: return f(real, s.option, s.i);
      case CURLSHOPT_LOCKFUNC: return f(real, s.option, s.lock);
      case CURLSHOPT_UNLOCKFUNC: return f(real, s.option, s.unlock);
      default: return f(real, s.option, s.p);
    }
  }

  // The real handle, created and configured on first use.
  CURLSH* get() {
    std::lock_guard g(mu);
    if (real == nullptr && !failed) {
      auto init = ::real(&::curl_share_init, "curl_share_init");
      real = init != nullptr ? init() : nullptr;
      failed = real == nullptr;
      if (real != nullptr) {
        for (const auto& s : settings) apply(s);
      }
    }
    return real;
  }
};

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  Library& l = lib();
  if (!l.initAsked) {
    l.initAsked = true;
    l.initFlags = flags;
  }
  return CURLE_OK;
}

void curl_global_cleanup(void) {
  if (lib().handle == nullptr) return;
  if (auto f = real(&::curl_global_cleanup, "curl_global_cleanup")) f();
}

const char* curl_easy_strerror(CURLcode code) {
  auto f = real(&::curl_easy_strerror, "curl_easy_strerror");
  if (f == nullptr) return lib().error.c_str();
  return f(code);
}

// Each option's argument type follows from its number (CURLOPTTYPE_*).
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  auto f = real(&::curl_easy_setopt, "curl_easy_setopt");
  if (f == nullptr) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option == CURLOPT_SHARE) {
    auto* share = static_cast<LazyShare*>(va_arg(ap, void*));
    rc = f(h, option, share != nullptr ? share->get() : nullptr);
  } else if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = f(h, option, va_arg(ap, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = f(h, option, va_arg(ap, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = f(h, option, va_arg(ap, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = f(h, option, va_arg(ap, curl_off_t));
  } else {
    rc = f(h, option, va_arg(ap, void*));
  }
  va_end(ap);
  return rc;
}

// Every CURLINFO_* takes a pointer.
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  auto f = real(&::curl_easy_getinfo, "curl_easy_getinfo");
  if (f == nullptr) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  void* p = va_arg(ap, void*);
  va_end(ap);
  return f(h, info, p);
}

CURLMcode curl_multi_setopt(CURLM* m, CURLMoption option, ...) {
  auto f = real(&::curl_multi_setopt, "curl_multi_setopt");
  if (f == nullptr) return CURLM_INTERNAL_ERROR;
  va_list ap;
  va_start(ap, option);
  CURLMcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = f(m, option, va_arg(ap, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = f(m, option, va_arg(ap, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = f(m, option, va_arg(ap, void (*)()));
  } else {
    rc = f(m, option, va_arg(ap, curl_off_t));
  }
  va_end(ap);
  return rc;
}

CURLSH* curl_share_init(void) { return reinterpret_cast<CURLSH*>(new (std::nothrow) LazyShare); }

CURLSHcode curl_share_setopt(CURLSH* sh, CURLSHoption option, ...) {
  auto* share = reinterpret_cast<LazyShare*>(sh);
  if (share == nullptr) return CURLSHE_INVALID;
  LazyShare::Setting s{.option = option};
  va_list ap;
  va_start(ap, option);
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE: s.i = va_arg(ap, int); break;
    case CURLSHOPT_LOCKFUNC: s.lock = va_arg(ap, curl_lock_function); break;
    case CURLSHOPT_UNLOCKFUNC: s.unlock = va_arg(ap, curl_unlock_function); break;
    default: s.p = va_arg(ap, void*); break;
  }
  va_end(ap);
  std::lock_guard g(share->mu);
  if (share->real != nullptr) return share->apply(s);
  share->settings.push_back(s);
  return CURLSHE_OK;
}

CURLSHcode curl_share_cleanup(CURLSH* sh) {
  auto* share = reinterpret_cast<LazyShare*>(sh);
  if (share == nullptr) return CURLSHE_INVALID;
  CURLSHcode rc = CURLSHE_OK;
  if (share->real != nullptr) {
    if (auto f = real(&::curl_share_cleanup, "curl_share_cleanup")) rc = f(share->real);
    if (rc != CURLSHE_OK) return rc;  // still in use: libcurl keeps it
  }
  delete share;
  return rc;
}

#define FORWARD(ret, name, fail, params, args)  \
  ret name params {                             \
    auto f = real(&::name, #name);              \
    if (f == nullptr) return fail;              \
    return f args;                              \
  }
#define FORWARD_VOID(name, params, args) \
  void name params {                     \
    auto f = real(&::name, #name);       \
    if (f != nullptr) f args;            \
  }

FORWARD(CURL*, curl_easy_init, nullptr, (void), ())
FORWARD(CURLcode, curl_easy_perform, CURLE_FAILED_INIT, (CURL * h), (h))
FORWARD_VOID(curl_easy_cleanup, (CURL * h), (h))
FORWARD_VOID(curl_easy_reset, (CURL * h), (h))
FORWARD(CURL*, curl_easy_duphandle, nullptr, (CURL * h), (h))
FORWARD(CURLcode, curl_easy_pause, CURLE_FAILED_INIT, (CURL * h, int bitmask), (h, bitmask))
FORWARD(CURLcode, curl_easy_upkeep, CURLE_FAILED_INIT, (CURL * h), (h))
FORWARD(char*, curl_easy_escape, nullptr, (CURL * h, const char* s, int n), (h, s, n))
FORWARD(char*, curl_easy_unescape, nullptr, (CURL * h, const char* s, int n, int* out), (h, s, n, out))
FORWARD(CURLM*, curl_multi_init, nullptr, (void), ())
FORWARD(CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR, (CURLM * m, CURL* h), (m, h))
FORWARD(CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR, (CURLM * m, CURL* h), (m, h))
FORWARD(CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR, (CURLM * m, int* running), (m, running))
FORWARD(CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * m), (m))
FORWARD(CURLMcode, curl_multi_wait, CURLM_INTERNAL_ERROR,
        (CURLM * m, struct curl_waitfd extra[], unsigned int n, int timeout, int* ret), (m, extra, n, timeout, ret))
FORWARD(CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
        (CURLM * m, struct curl_waitfd extra[], unsigned int n, int timeout, int* ret), (m, extra, n, timeout, ret))
FORWARD(CURLMcode, curl_multi_wakeup, CURLM_INTERNAL_ERROR, (CURLM * m), (m))
FORWARD(CURLMcode, curl_multi_timeout, CURLM_INTERNAL_ERROR, (CURLM * m, long* ms), (m, ms))
FORWARD(CURLMsg*, curl_multi_info_read, nullptr, (CURLM * m, int* left), (m, left))
FORWARD(const char*, curl_multi_strerror, lib().error.c_str(), (CURLMcode c), (c))
FORWARD(const char*, curl_share_strerror, lib().error.c_str(), (CURLSHcode c), (c))
FORWARD(struct curl_slist*, curl_slist_append, nullptr, (struct curl_slist * l, const char* s), (l, s))
FORWARD_VOID(curl_slist_free_all, (struct curl_slist * l), (l))
FORWARD_VOID(curl_free, (void* p), (p))
FORWARD(CURLU*, curl_url, nullptr, (void), ())
FORWARD_VOID(curl_url_cleanup, (CURLU * u), (u))
FORWARD(CURLU*, curl_url_dup, nullptr, (CURLU * u), (u))
FORWARD(CURLUcode, curl_url_get, CURLUE_OUT_OF_MEMORY, (CURLU * u, CURLUPart what, char** part, unsigned int flags),
        (u, what, part, flags))
FORWARD(CURLUcode, curl_url_set, CURLUE_OUT_OF_MEMORY,
        (CURLU * u, CURLUPart what, const char* part, unsigned int flags), (u, what, part, flags))
FORWARD(const char*, curl_url_strerror, lib().error.c_str(), (CURLUcode c), (c))
FORWARD(char*, curl_version, nullptr, (void), ())
FORWARD(curl_version_info_data*, curl_version_info, nullptr, (CURLversion v), (v))

}  // extern "C"
