#pragma once

#include "bson/BSONObjBuilder.h"
#include "net/PackageHeader.h"

#include <memory>
#include <optional>
#include <string_view>

namespace net {

/// Makes a BSON builder write straight into the package that will be sent, twelve bytes in.
class NetPackageAlloc final : public bson::TrivialAllocator {
public:
    /// The buffer must outlive the allocator.
    explicit NetPackageAlloc(PackageBuffer& package) : m_package(&package) {}

    /// Stands in for a builder's allocator in calls that send no body. Nothing may be built in it.
    static NetPackageAlloc& instance();

    void* Malloc(std::size_t size) override;
    void* Realloc(void* data, std::size_t size) override;
    void Free(void* data) override;

    PackageBuffer& package() const { return *m_package; }

private:
    PackageBuffer* m_package;
};

/// Builds the body of one request, {"func": ..., "params": {...}}, in its package buffer. Call `setFunc`, append to
/// `params`, then `finish`; after that take `allocator` or `result`.
class IRPCParamBuilder {
public:
    virtual ~IRPCParamBuilder() = default;

    virtual void setFunc(std::string_view method) = 0;
    /// The first call opens the "params" object.
    virtual bson::BSONObjBuilder& params() = 0;
    virtual void finish() = 0;
    virtual NetPackageAlloc& allocator() = 0;
    /// A view of the finished body, valid until the request is sent; the empty object before `finish`.
    virtual bson::BSONObj result() const = 0;
};

using IRPCParamBuilderPtr = std::shared_ptr<IRPCParamBuilder>;

class RPCCommonParamBuilder final : public IRPCParamBuilder {
public:
    void setFunc(std::string_view method) override;
    bson::BSONObjBuilder& params() override;
    void finish() override;
    NetPackageAlloc& allocator() override { return m_allocator; }
    bson::BSONObj result() const override { return m_result; }

private:
    PackageBuffer m_package;
    NetPackageAlloc m_allocator{m_package};
    bson::BufBuilder m_buffer{bson::BufBuilder::kInitialCapacity, m_allocator};
    bson::BSONObjBuilder m_body{m_buffer};
    std::optional<bson::BSONObjBuilder> m_params;
    bson::BSONObj m_result;
};

IRPCParamBuilderPtr createParamBuilder();

} // namespace net
