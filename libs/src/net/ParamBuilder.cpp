#include "net/ParamBuilder.h"

namespace net {

NetPackageAlloc& NetPackageAlloc::instance() {
    static PackageBuffer package;
    static NetPackageAlloc allocator(package);
    return allocator;
}

namespace {
// Made while the library loads: a fork that caught a thread halfway through would leave the child waiting forever.
[[maybe_unused]] const auto& allocatorMadeAtLoad = NetPackageAlloc::instance();
} // namespace

void* NetPackageAlloc::Malloc(std::size_t size) {
    return Realloc(nullptr, size);
}

void* NetPackageAlloc::Realloc(void* /*data*/, std::size_t size) {
    m_package->resize(kPackageHeaderSize + size);
    return m_package->data() + kPackageHeaderSize;
}

void NetPackageAlloc::Free(void* /*data*/) {
    m_package->clear();
}

void RPCCommonParamBuilder::setFunc(std::string_view method) {
    m_body.append("func", method);
}

bson::BSONObjBuilder& RPCCommonParamBuilder::params() {
    if (!m_params) {
        m_params.emplace(m_body.subobjStart("params"));
    }
    return *m_params;
}

void RPCCommonParamBuilder::finish() {
    if (m_params) {
        m_params->done();
    }
    m_result = m_body.done();
}

IRPCParamBuilderPtr createParamBuilder() {
    return std::make_shared<RPCCommonParamBuilder>();
}

} // namespace net
