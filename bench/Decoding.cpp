// Reading records and pushes, against libbson merely walking the same bytes.

#include "bench/Rig.h"
#include "implement/KvTraderApiImp.h"
#include "records/TypeRegistry.h"
#include "standin/Documents.h"
#include "standin/OfflineClient.h"
#include "standin/Packages.h"
#include "standin/Samples.h"

#include <benchmark/benchmark.h>

namespace bench {
namespace {

using pqservice::Form;

constexpr std::pair<Form, const char*> kForms[] = {{Form::ByName, "_by_name"}, {Form::Compact, "_compact"}};

int walk(bson_iter_t& elements) {
    int count = 0;
    while (bson_iter_next(&elements)) {
        ++count;
        const bson_type_t type = bson_iter_type_unsafe(&elements);
        if (bson_iter_t inner;
            (type == BSON_TYPE_DOCUMENT || type == BSON_TYPE_ARRAY) && bson_iter_recurse(&elements, &inner)) {
            count += walk(inner);
        }
    }
    return count;
}

void walkDocument(const bson::BSONObj& document) {
    bson_iter_t elements;
    bson_iter_init_from_data(&elements, reinterpret_cast<const std::uint8_t*>(document.objdata()), document.objsize());
    benchmark::DoNotOptimize(walk(elements));
}

/// Nanoseconds for each input, of a subject and of its floor: medians over turns.
std::pair<double, double> race(const auto& inputs, auto subject, auto floor) {
    const auto timeOf = [&](auto work) {
        const Clock::time_point start = Clock::now();
        std::for_each(inputs.begin(), inputs.end(), work);
        return 1000 * microseconds(Clock::now() - start) / static_cast<double>(inputs.size());
    };
    constexpr int kTurns = 100;
    std::vector<double> times;
    std::vector<double> floorTimes;
    for (int turn = 0; turn < kTurns; ++turn) {
        times.push_back(timeOf(subject));
        floorTimes.push_back(timeOf(floor));
    }
    return {median(times), median(floorTimes)};
}

/// Order details with every member set, account and tag included, each turned into an input.
auto inputsFrom(auto encode) {
    std::minstd_rand random;
    std::vector<decltype(encode(nullptr))> inputs;
    std::generate_n(std::back_inserter(inputs), kVariants, [&] {
        const pqservice::IDataPtr record = standin::filledRecord(pqservice::COrderDetail::kTypeId, random);
        return encode(std::static_pointer_cast<pqservice::COrderDetail>(record));
    });
    return inputs;
}

struct Listener : kvi::KvTraderApiCallback {
    void onRtnOrderDetail(const kvi::COrderDetail* /*data*/) override { ++heard; }

    long heard = 0;
};

} // namespace

void measureRecordDecoding() {
    const pqservice::TypeRegistry& registry = pqservice::TypeRegistry::instance();
    double worst = 0;
    for (const auto& [form, name] : kForms) {
        const auto documents = inputsFrom([form = form](const pqservice::COrderDetailPtr& record) {
            bson::BSONObjBuilder document;
            appendTypeAndFields(form, *record, document);
            return document.done().getOwned();
        });
        const auto decode = [&](const bson::BSONObj& bytes) {
            benchmark::DoNotOptimize(registry.createFromBson(bytes));
        };
        const auto [time, floor] = race(documents, decode, walkDocument);
        print(std::string("record_decode_ns") + name, time);
        print(std::string("record_walk_ns") + name, floor);
        worst = std::max(worst, time / floor);
    }
    print("record_decode_ratio", worst);
}

void measurePushes(const std::string& suffix) {
    Listener listener;
    kvi::KvTraderApiImplement api("");
    const auto client = std::make_shared<standin::OfflineClient>();
    api.setCallback(&listener);
    api.attach(client);
    client->poll();

    double worst = 0;
    double slowest = 0;
    long sent = 0;
    for (const auto& [form, name] : kForms) {
        const auto packages = inputsFrom([form = form](const pqservice::COrderDetailPtr& record) {
            return standin::packPush("pushData", standin::dataPush(record->m_accountInfo, record, form));
        });
        const auto receive = [&](const net::PackageBuffer& package) {
            client->receive(package);
            ++sent;
        };
        const auto walkBody = [](const net::PackageBuffer& package) {
            walkDocument(bson::BSONObj(&package[net::kPackageHeaderSize]));
        };
        const auto [time, floor] = race(packages, receive, walkBody);
        print(std::string("push_ns") + name + suffix, time);
        print(std::string("push_walk_ns") + name + suffix, floor);
        worst = std::max(worst, time / floor);
        slowest = std::max(slowest, time);
    }
    client->hangUp();
    if (listener.heard != sent) {
        throw std::runtime_error("a push did not reach the application");
    }
    print("pushes_per_second" + suffix, 1e9 / slowest);
    print("push_ratio" + suffix, worst);
}

void measurePushesOverTls(Rig& rig, const std::string& suffix) {
    constexpr int kStreams = 9;
    constexpr int kRounds = 4; // through the inputs, in each stream
    ServerLoad load(rig.server());
    double slowest = 0;
    for (const auto& [form, name] : kForms) {
        const auto pushes = inputsFrom([form = form](const pqservice::COrderDetailPtr& record) {
            return standin::dataPush(record->m_accountInfo, record, form);
        });
        // Each push is made here and written by the stand-in's thread at once, while the next ones are being made.
        const auto stream = [&] {
            for (int round = 0; round < kRounds; ++round) {
                for (const bson::BSONObj& params : pushes) {
                    rig.server().push("pushData", params);
                }
            }
        };
        std::vector<double> rates;
        std::generate_n(std::back_inserter(rates), kStreams, [&] {
            return load.during([&] { return rig.pushes.stream(kRounds * std::ssize(pushes), stream); });
        });
        print(std::string("push_tls_per_second") + name + suffix, median(rates));
        slowest = slowest == 0 ? median(rates) : std::min(slowest, median(rates));
    }
    print("push_tls_per_second" + suffix, slowest);
    print("standin_cpu_share_push_tls" + suffix, load.share());
}

} // namespace bench
