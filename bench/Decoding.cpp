// Reading records and pushes, against libbson merely walking the same bytes.

#include "bench/Rig.h"
#include "implement/KvTraderApiImp.h"
#include "records/TypeRegistry.h"
#include "standin/Documents.h"
#include "standin/OfflineClient.h"
#include "standin/Packages.h"
#include "standin/Samples.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include <benchmark/benchmark.h>

namespace bench {
namespace {

using pqservice::Form;
using pqservice::TypeCode;

// Each form with the ending that its figures carry in their names.
constexpr std::pair<Form, const char*> kForms[] = {{Form::ByName, "_by_name"}, {Form::Compact, "_compact"}};

// Visits every element, going into documents and arrays, and returns how many there were. For {a:
// 1, b: {c: 2, d: 3}} that is 4, as b counts along with its contents. The total gives the caller a
// result that keeps the compiler from dropping the walk.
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

/// The second floor: what a decoder written for one class could do. It fills a flat struct, with the nested records
/// inline, expects the members in the order of the class, and copies texts into the struct, which has room for every
/// text of the inputs.
class FlatDecoder {
public:
    // The class itself gets table 0, which is where `decode` starts.
    explicit FlatDecoder(int typeId) { addTable(typeId); }

    /// Leaves the record in `record()`. Members without an element are 0 or empty.
    void decode(const bson::BSONObj& document) {
        // Clears only the slots that the class uses, so the cost follows the class and not the
        // size of the arrays. For texts the size alone is reset; bytes beyond it are left over
        // from earlier records.
        std::fill_n(m_record.integers.begin(), m_integers, 0);
        std::fill_n(m_record.reals.begin(), m_reals, 0.0);
        std::for_each_n(m_record.texts.begin(), m_texts, [](Text& text) { text.size = 0; });
        bson_iter_t elements;
        bson_iter_init_from_data(&elements, reinterpret_cast<const std::uint8_t*>(document.objdata()),
                                 document.objsize());
        read(elements, m_tables.front());
    }

    const auto& record() const { return m_record; }

private:
    static constexpr std::size_t kTextCapacity = 64;

    // `Other` marks a member whose type the decoder does not handle; `store` passes over it.
    enum class Kind { Integer, Real, Text, Record, Other };

    struct Member {
        std::string name;
        Kind kind = Kind::Other;
        std::size_t slot = 0; ///< in the array of its kind, or the table of a record
    };

    // Members stand in the order of the type's field list. The first `ownCount` are the class's
    // own and the inherited ones follow, which is what lets `read` turn a compact key into an
    // index.
    struct Table {
        std::vector<Member> members;
        int ownCount = 0;
    };

    struct Text {
        std::size_t size = 0;
        std::array<char, kTextCapacity> bytes{};
    };

    // Builds the table of a class and, by recursion, one for each nested record, and returns its
    // index. Two members of the same class get separate tables and slots, so they do not overwrite
    // each other. A class must not contain itself, directly or through others, or the recursion
    // would not end.
    std::size_t addTable(int typeId) {
        const pqservice::TypeInfo& type = pqservice::TypeRegistry::instance().typeInfos().at(typeId);
        const std::size_t index = m_tables.size();
        m_tables.emplace_back().ownCount = type.m_nOwnFieldCount;
        for (const pqservice::FieldInfo& field : type.m_vFieldList) {
            Member member{.name = std::string(field.m_strFieldName)};
            if (field.m_nNestedTypeId != pqservice::kNoTypeId) {
                member.kind = Kind::Record;
                member.slot = addTable(field.m_nNestedTypeId);
            } else if (field.m_nTypeCode == TypeCode::Double) {
                member.kind = Kind::Real;
                member.slot = m_reals++;
            } else if (field.m_nTypeCode == TypeCode::String) {
                member.kind = Kind::Text;
                member.slot = m_texts++;
            } else if (field.m_nTypeCode <= TypeCode::Long || field.m_nTypeCode == TypeCode::Enum) {
                // The test above relies on the order of `TypeCode`: every code up to `Long` is
                // read as an integer.
                member.kind = Kind::Integer;
                member.slot = m_integers++;
            }
            // Looked up by index each time, since the recursive call may have grown `m_tables` and
            // moved the tables.
            m_tables[index].members.push_back(std::move(member));
        }
        // Slots have only been numbered so far. Checking here stops a class that is too large in
        // the constructor, before `decode` could write past an array.
        if (m_integers > m_record.integers.size() || m_reals > m_record.reals.size() ||
            m_texts > m_record.texts.size()) {
            throw std::logic_error("the flat struct is too small for the class");
        }
        return index;
    }

    // Reads one record, whose first element has to be the type key, as that key tells the form.
    // Nested records come back here through `store` and settle their form for themselves. An empty
    // document leaves its members as `decode` cleared them.
    void read(bson_iter_t& elements, const Table& table) {
        if (!bson_iter_next(&elements)) {
            return;
        }
        const std::string_view typeKey(bson_iter_key_unsafe(&elements), bson_iter_key_len(&elements));
        const bool compact = typeKey == pqservice::kCompactTypeKey;
        if (!compact && typeKey != pqservice::kByNameTypeKey) {
            throw std::logic_error("a record without its type");
        }
        std::size_t next = 0;
        std::size_t partStart = 0;
        // Below any position, so that a first key of 0 counts as an increase.
        std::ptrdiff_t previousKey = -1;
        while (bson_iter_next(&elements)) {
            const std::string_view key(bson_iter_key_unsafe(&elements), bson_iter_key_len(&elements));
            const Member* member = nullptr;
            if (compact) {
                if (key == pqservice::kCompactTypeKey) {
                    // A second type key also announces the inherited members. It sets the same
                    // offset as the check below, so meeting both signs does no harm.
                    partStart = static_cast<std::size_t>(table.ownCount);
                    continue;
                }
                // A key that does not increase starts the inherited members.
                std::size_t position = 0;
                // With 3 own members and the keys 0, 1, 2, 0, 1, the second 0 is not above 2, so
                // the offset becomes 3 and the last two keys mean members 3 and 4.
                std::from_chars(key.data(), key.data() + key.size(), position);
                if (static_cast<std::ptrdiff_t>(position) <= previousKey) {
                    partStart = static_cast<std::size_t>(table.ownCount);
                }
                // Holds the key as written, before the offset is added, because the next key is
                // compared in the same numbering.
                previousKey = static_cast<std::ptrdiff_t>(position);
                position += partStart;
                // A position past the table has no member, and its element is skipped.
                member = position < table.members.size() ? &table.members[position] : nullptr;
            } else {
                // Keys in class order cost one comparison each; any other key is searched for from
                // the start. With members a, b, c, d and keys a, c, d, the c is found by search at
                // 2, and d then matches at once. An unknown key leaves `next` at the end, so the
                // key after it is searched for too.
                if (next >= table.members.size() || table.members[next].name != key) {
                    const auto found = std::ranges::find(table.members, key, &Member::name);
                    next = static_cast<std::size_t>(found - table.members.begin());
                }
                member = next < table.members.size() ? &table.members[next++] : nullptr;
            }
            if (member != nullptr) {
                store(*member, elements);
            }
        }
    }

    // Puts an element into the slot of its member. The `as` functions convert between the numeric
    // types of BSON and give 0 for a type they cannot convert. A text or record member that holds
    // another type keeps its cleared value.
    void store(const Member& member, bson_iter_t& element) {
        switch (member.kind) {
        case Kind::Integer:
            m_record.integers[member.slot] = bson_iter_as_int64(&element);
            break;
        case Kind::Real:
            m_record.reals[member.slot] = bson_iter_as_double(&element);
            break;
        case Kind::Text:
            if (BSON_ITER_HOLDS_UTF8(&element)) {
                std::uint32_t size = 0;
                const char* text = bson_iter_utf8(&element, &size);
                Text& copy = m_record.texts[member.slot];
                // A text beyond 64 bytes would be cut here.
                copy.size = std::min<std::size_t>(size, kTextCapacity);
                std::copy_n(text, copy.size, copy.bytes.begin());
            }
            break;
        case Kind::Record:
            if (bson_iter_t inner; BSON_ITER_HOLDS_DOCUMENT(&element) && bson_iter_recurse(&element, &inner)) {
                read(inner, m_tables[member.slot]);
            }
            break;
        case Kind::Other:
            break;
        }
    }

    // One set of arrays serves the class and all its nested records, each member having a slot of
    // its own.
    struct {
        std::array<std::int64_t, 128> integers{};
        std::array<double, 64> reals{};
        std::array<Text, 64> texts{};
    } m_record;
    std::size_t m_integers = 0;
    std::size_t m_reals = 0;
    std::size_t m_texts = 0;
    std::vector<Table> m_tables; ///< the class first, then the classes nested in it
};

/// Nanoseconds for each input, of a subject and of its floor: medians over turns.
std::pair<double, double> race(const auto& inputs, auto subject, auto floor) {
    // Microseconds times 1000, shared among the inputs: 250 microseconds for 1000 inputs make 250
    // nanoseconds each.
    const auto timeOf = [&](auto work) {
        const Clock::time_point start = Clock::now();
        std::for_each(inputs.begin(), inputs.end(), work);
        return 1000 * microseconds(Clock::now() - start) / static_cast<double>(inputs.size());
    };
    constexpr int kTurns = 100;
    std::vector<double> times;
    std::vector<double> floorTimes;
    // Taking turns spreads a slow spell of the machine over both sides, and the medians drop what
    // is left of it.
    for (int turn = 0; turn < kTurns; ++turn) {
        times.push_back(timeOf(subject));
        floorTimes.push_back(timeOf(floor));
    }
    return {median(times), median(floorTimes)};
}

/// Order details with every member set, account and tag included, each turned into an input.
auto inputsFrom(auto encode) {
    // Starts from the same default seed in every call, so both forms draw the same random
    // sequence.
    std::minstd_rand random;
    // Inside `decltype` the call is not evaluated; it only names the type that `encode` returns.
    std::vector<decltype(encode(nullptr))> inputs;
    std::generate_n(std::back_inserter(inputs), kVariants, [&] {
        const pqservice::IDataPtr record = standin::filledRecord(pqservice::COrderDetail::kTypeId, random);
        return encode(std::static_pointer_cast<pqservice::COrderDetail>(record));
    });
    return inputs;
}

// Tallies the pushes that reach the application, for `measurePushes` to compare with the number it
// sent.
struct Listener : kvi::KvTraderApiCallback {
    void onRtnOrderDetail(const kvi::COrderDetail* /*data*/) override { ++heard; }

    long heard = 0;
};

} // namespace

void measureRecordDecoding() {
    const pqservice::TypeRegistry& registry = pqservice::TypeRegistry::instance();
    FlatDecoder peer(pqservice::COrderDetail::kTypeId);
    double worst = 0;
    double worstAgainstPeer = 0;
    for (const auto& [form, name] : kForms) {
        const auto documents = inputsFrom([form = form](const pqservice::COrderDetailPtr& record) {
            bson::BSONObjBuilder document;
            appendTypeAndFields(form, *record, document);
            // The builder owns the bytes behind `done` and goes away on return, so the document
            // needs a copy of its own.
            return document.done().getOwned();
        });
        const auto decode = [&](const bson::BSONObj& bytes) {
            benchmark::DoNotOptimize(registry.createFromBson(bytes));
        };
        const auto [time, floor] = race(documents, decode, walkDocument);
        print(std::string("record_decode_ns") + name, time);
        print(std::string("record_walk_ns") + name, floor);
        worst = std::max(worst, time / floor);

        const auto decodeFlat = [&](const bson::BSONObj& bytes) {
            peer.decode(bytes);
            benchmark::DoNotOptimize(peer.record());
        };
        const auto [againTime, peerTime] = race(documents, decode, decodeFlat);
        print(std::string("record_peer_ns") + name, peerTime);
        worstAgainstPeer = std::max(worstAgainstPeer, againTime / peerTime);
    }
    print("record_decode_ratio", worst);
    print("record_decode_peer_ratio", worstAgainstPeer);
}

// Times a push from its package to the application's callback, with no network in between. The
// client receives packages made beforehand, so encoding them is not in the figure.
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
            // The floor walks the body alone, which starts behind the package header.
            walkDocument(bson::BSONObj(&package[net::kPackageHeaderSize]));
        };
        const auto [time, floor] = race(packages, receive, walkBody);
        print(std::string("push_ns") + name + suffix, time);
        print(std::string("push_walk_ns") + name + suffix, floor);
        worst = std::max(worst, time / floor);
        slowest = std::max(slowest, time);
    }
    client->hangUp();
    // A push that got lost on the way would cost little and flatter the figure, so the run fails
    // unless all were heard.
    if (listener.heard != sent) {
        throw std::runtime_error("a push did not reach the application");
    }
    // From nanoseconds for each push in the slower form: 2000 make 500000 a second.
    print("pushes_per_second" + suffix, 1e9 / slowest);
    print("push_ratio" + suffix, worst);
}

// Measures throughput over the rig's real connection. Each form runs nine streams and reports
// their median rate, and the slower form gives the overall figure. The server's load is gathered
// over the streams of both forms.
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
            // The expected number has to equal what `stream` sends, four rounds through the
            // inputs; were it higher, the wait would not be met.
            return load.during([&] { return rig.pushes.stream(kRounds * std::ssize(pushes), stream); });
        });
        print(std::string("push_tls_per_second") + name + suffix, median(rates));
        // Zero stands for no figure yet; a plain minimum would stay at zero.
        slowest = slowest == 0 ? median(rates) : std::min(slowest, median(rates));
    }
    print("push_tls_per_second" + suffix, slowest);
    print("standin_cpu_share_push_tls" + suffix, load.share());
}

} // namespace bench
