#include "platform/secret_store.h"

#include <libsecret/secret.h>

namespace Corvane::Platform {

namespace {

constexpr char kSecretServiceName[] = "org.freedesktop.secrets";
constexpr int kBusCallTimeoutMs = 5000;  // a bus daemon answers its own queries at once
constexpr char kItemLabel[] = "Corvane protection secret";

// Items carry the service and account as attributes; the schema name keeps
// lookups away from another program's items that use the same two names.
const SecretSchema kSchema = {
    "com.brindlecove.corvane.Secret",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Owns a GError and frees it at the end of the scope.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error != nullptr) g_error_free(error);
  }
};

// Returns the bus daemon's answer to one of its own methods, or null.
GVariant* CallBus(GDBusConnection* bus, const char* method, GVariant* arguments,
                  const GVariantType* replyType) {
  ErrorHolder holder;
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, arguments, replyType,
                                     G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr,
                                     &holder.error);
}

bool SecretServiceRunning(GDBusConnection* bus) {
  GVariant* reply = CallBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceName),
                            G_VARIANT_TYPE("(b)"));
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned == TRUE;
}

// The bus starts an installed Secret Service on first use.
bool SecretServiceActivatable(GDBusConnection* bus) {
  GVariant* reply = CallBus(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (reply == nullptr) return false;
  bool found = false;
  GVariantIter* names = nullptr;
  const gchar* name = nullptr;
  g_variant_get(reply, "(as)", &names);
  while (g_variant_iter_loop(names, "&s", &name)) {
    if (g_strcmp0(name, kSecretServiceName) == 0) found = true;
  }
  g_variant_iter_free(names);
  g_variant_unref(reply);
  return found;
}

SecretStoreStatus StatusOf(const GError* error) {
  if (error == nullptr) return SecretStoreStatus::kFailed;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return SecretStoreStatus::kCanceled;
  }
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return SecretStoreStatus::kUnavailable;
  }
  return SecretStoreStatus::kFailed;
}

}  // namespace

bool SecretStoreAvailable() {
  ErrorHolder holder;
  // Without a session bus (no address and no display to start one) this
  // fails at once; the connection is shared for the life of the process.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &holder.error);
  if (bus == nullptr) return false;
  const bool available =
      SecretServiceRunning(bus) || SecretServiceActivatable(bus);
  g_object_unref(bus);
  return available;
}

bool NativeConsentAvailable() { return OwnerAuthAvailable() && SecretStoreAvailable(); }

SecretStoreStatus FindSecret(const std::string& service, const std::string& account) {
  if (!SecretStoreAvailable()) return SecretStoreStatus::kUnavailable;
  ErrorHolder holder;
  // No unlocking and no secrets loaded: nothing here can prompt.
  GList* items = secret_password_search_sync(&kSchema, SECRET_SEARCH_NONE, nullptr, &holder.error,
                                             "service", service.c_str(), "account",
                                             account.c_str(), nullptr);
  if (holder.error != nullptr) return StatusOf(holder.error);
  const bool found = items != nullptr;
  g_list_free_full(items, g_object_unref);
  return found ? SecretStoreStatus::kOk : SecretStoreStatus::kNotFound;
}

SecretStoreStatus ReadSecret(const std::string& service, const std::string& account,
                             std::string& data) {
  data.clear();
  if (!SecretStoreAvailable()) return SecretStoreStatus::kUnavailable;
  ErrorHolder holder;
  gchar* value = secret_password_lookup_sync(&kSchema, nullptr, &holder.error, "service",
                                             service.c_str(), "account", account.c_str(),
                                             nullptr);
  if (holder.error != nullptr) return StatusOf(holder.error);
  if (value == nullptr) return SecretStoreStatus::kNotFound;
  data = value;
  secret_password_free(value);
  return SecretStoreStatus::kOk;
}

SecretStoreStatus StoreSecret(const std::string& service, const std::string& account,
                              const std::string& data) {
  if (!SecretStoreAvailable()) return SecretStoreStatus::kUnavailable;
  ErrorHolder holder;
  // The store replaces the data of an item with the same attributes.
  const gboolean stored = secret_password_store_sync(
      &kSchema, SECRET_COLLECTION_DEFAULT, kItemLabel, data.c_str(), nullptr, &holder.error,
      "service", service.c_str(), "account", account.c_str(), nullptr);
  if (stored == TRUE) return SecretStoreStatus::kOk;
  return StatusOf(holder.error);
}

SecretStoreStatus DeleteSecret(const std::string& service, const std::string& account) {
  if (!SecretStoreAvailable()) return SecretStoreStatus::kUnavailable;
  ErrorHolder holder;
  // FALSE without an error means there was nothing to delete.
  secret_password_clear_sync(&kSchema, nullptr, &holder.error, "service", service.c_str(),
                             "account", account.c_str(), nullptr);
  if (holder.error != nullptr) return StatusOf(holder.error);
  return SecretStoreStatus::kOk;
}

}  // namespace Corvane::Platform
