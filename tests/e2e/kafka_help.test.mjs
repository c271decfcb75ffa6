// The words, arguments and help texts of the resource commands as `--help`
// shows them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { makeHome, qv } from './lib.mjs';

let home;
before(() => {
  home = makeHome();
});
after(() => home.cleanup());

const commandsOf = (help) => help.slice(help.indexOf('Commands:\n'));
// The flag lines between the help flag and the first global flag.
const ownFlags = (help) => {
  const lines = help.split('\n');
  const from = lines.findIndex((l) => l.includes('Show context-sensitive help.'));
  const to = lines.findIndex((l) => l.includes('--base-url='));
  return lines.slice(from + 1, to).map((l) => l.trim().replace(/ {2,}/, '  '));
};

test('qv kafka --help lists every group and command with its arguments', async () => {
  const r = await qv(['kafka', '--help'], { home });
  assert.equal(r.code, 0);
  assert.equal(commandsOf(r.stdout), [
    'Commands:',
    '  cluster                                   Kafka cluster operations',
    '    list                                    List all Kafka clusters',
    '    kraft-quorum                            Get KRaft quorum information for a cluster',
    '    reassignment                            Partition reassignment operations',
    '      list                                  List active partition reassignments',
    '      alter <topic> <partition>             Alter topic partition reassignments',
    '      cancel <topic> <partition>            Cancel active topic partition reassignments',
    '  broker                                    Kafka broker operations',
    '    list                                    List all brokers in a cluster',
    '    get <broker-id>                         Get broker information',
    '    config                                  Broker configuration',
    '      get <broker-id>                       Get broker configuration',
    '      update <broker-id> <config-name> <value>',
    '                                            Update broker configuration',
    '    assignments <broker-id>                 Get broker partition assignments',
    '    topics <broker-id>                      Get topics hosted on a broker',
    '    unregister <broker-id>                  Unregister a broker',
    '  topic                                     Kafka topic operations',
    '    list                                    List all topics in a cluster',
    '    get <topic>                             Get topic information',
    '    create <topic>                          Create a new topic',
    '    delete <topic>                          Delete a topic',
    '    config                                  Topic configuration',
    '      get <topic>                           Get topic configuration',
    '      update <topic> <config-name> <value>  Update topic configuration',
    '    partition                               Topic partition operations',
    '      list <topic>                          List topic partitions',
    '      update <topic>                        Update number of topic partitions',
    '      delete <topic> <partition>            Delete topic partition records',
    '    assignments <topic>                     List topic assignments',
    '    elect-leader <topic> <partition>        Elect topic partition leader',
    '  group                                     Consumer group operations',
    '    list                                    List all consumer groups',
    '    get <group-id>                          Get a specific consumer group',
    '    assignments <group-id>                  Get consumer group partition assignments',
    '    delete <group-id>                       Delete a consumer group',
    '    reset-offsets <group-id>                Reset consumer group offsets',
    '  connect                                   Kafka Connect operations',
    '    cluster                                 Connect cluster operations',
    '      list                                  List all Connect clusters',
    '    plugin                                  Connector plugin operations',
    '      list                                  List connector plugins in a Connect cluster',
    '      validate <plugin>                     Validate a connector plugin configuration',
    '    connector                               Connector operations',
    '      list                                  List all connectors in a Connect cluster',
    '      get <connector>                       Get connector details',
    '      create <connector>                    Create a new connector',
    '      delete <connector>                    Delete a connector',
    '      config                                Connector configuration',
    '        get <connector>                     Get connector configuration',
    '        update <connector>                  Update connector configuration',
    '      stop <connector>                      Stop a connector',
    '      restart <connector>                   Restart a connector',
    '      pause <connector>                     Pause a connector',
    '      resume <connector>                    Resume a connector',
    '    task                                    Connector task operations',
    '      list <connector>                      List tasks for a connector',
    '      status <connector> <task-id>          Get the status of a connector task',
    '      restart <connector> <task-id>         Restart a connector task',
    '  quota                                     Kafka quota operations',
    '    client                                  Client quota operations',
    '      list                                  List all client quotas in a cluster',
    '      create <user> <client-id>             Create a client quota',
    '      update <user> <client-id>             Update a client quota',
    '      delete <user> <client-id>             Delete a client quota',
    '    ip                                      IP quota operations',
    '      list                                  List all IP quotas in a cluster',
    '      create <ip-address>                   Create an IP quota',
    '      update <ip-address>                   Update an IP quota',
    '      delete <ip-address>                   Delete an IP quota',
    '  schema                                    Schema registry operations',
    '    registry                                Schema registry operations',
    '      list                                  List all schema registries',
    '    subject                                 Subject operations',
    '      list                                  List subjects',
    '      get <subject>                         Get a subject',
    '      create <subject>                      Create a subject',
    '      delete <subject>                      Delete a subject',
    '    version                                 Subject version operations',
    '      list <subject>                        List versions of a subject',
    '      get <subject> <version>               Get a specific version of a subject',
    '      create <subject>                      Create a version for a subject',
    '      delete <subject> <version>            Delete a version from a subject',
    '    compatibility                           Subject compatibility operations',
    '      update <subject> <compatibility>      Update compatibility level for a subject',
    '    validate <subject>                      Validate a schema for a subject',
    '  producer                                  Producer and transaction operations',
    '    get <producer-id>                       Get idempotent producer details',
    '    transaction                             Producer transaction operations',
    '      get <producer-id>                     Get transaction details for a producer',
    '      fence <producer-id>                   Fence all active producers for a transactional ID',
    '      abort <producer-id> <topic> <partition>',
    '                                            Abort a producer transaction for a topic partition',
  ].join('\n') + '\n');
});

test('flags of the commands that take more than their scope flag', async () => {
  const cases = [
    [['kafka', 'cluster', 'reassignment', 'alter'], ['--cluster=STRING, --cluster-id  Kafka cluster ID', '--target-replica=INT,...  Target replica broker ID (repeatable)']],
    [['kafka', 'topic', 'create'], ['--cluster=STRING, --cluster-id  Kafka cluster ID', '--partitions=INT  Number of partitions', '--replication-factor=INT  Replication factor', '--set=KEY=VALUE;...  Topic config as key=value (repeatable)']],
    [['kafka', 'topic', 'partition', 'update'], ['--cluster=STRING, --cluster-id  Kafka cluster ID', '--partition-count=INT  New total number of partitions']],
    [['kafka', 'group', 'reset-offsets'], ['--cluster=STRING, --cluster-id  Kafka cluster ID', '--assignment=STRING,...  Offset assignment as topic:partition:offset (repeatable)']],
    [['kafka', 'quota', 'client', 'update'], ['--cluster=STRING, --cluster-id  Kafka cluster ID', '--producer-byte-rate=INT  Producer byte rate limit (bytes/sec)', '--consumer-byte-rate=INT  Consumer byte rate limit (bytes/sec)', '--request-percentage=FLOAT  Request rate percentage limit']],
    [['kafka', 'quota', 'ip', 'update'], ['--cluster=STRING, --cluster-id  Kafka cluster ID', '--connection-creation-rate=INT  Connection creation rate limit (connections/sec)']],
    [['kafka', 'connect', 'connector', 'config', 'update'], ['--connect=STRING, --connect-id  Connect cluster ID', '--set=KEY=VALUE;...  Connector config as key=value (repeatable)']],
    [['kafka', 'schema', 'version', 'create'], ['--registry=STRING, --registry-id  Schema Registry ID (defaults to the only one, when there is only one)', '--schema=STRING  Schema definition (inline, @file, or - for stdin)', '--references=STRING  Schema references as a JSON array (inline, @file, or -); Confluent-family registries only']],
    [['kafka', 'schema', 'subject', 'create'], ['--registry=STRING, --registry-id  Schema Registry ID (defaults to the only one, when there is only one)', '--schema-type=STRING  Schema type (e.g. AVRO, PROTOBUF, JSON)', '--schema=STRING  Schema definition (inline, @file, or - for stdin)', '--references=STRING  Schema references as a JSON array (inline, @file, or -); Confluent-family registries only']],
    [['kafka', 'schema', 'validate'], ['--registry=STRING, --registry-id  Schema Registry ID (defaults to the only one, when there is only one)', '--schema=STRING  Schema definition (inline, @file, or - for stdin)', '--references=STRING  Schema references as a JSON array (inline, @file, or -)']],
    [['platform', 'policy', 'create'], ['--duration-ms=INT  Policy lifetime in milliseconds', '--role=STRING  Role the policy grants', '--effect=STRING  Policy effect (e.g. allow, deny)', '--action=STRING,...  Action the policy permits (repeatable)', '--resource=STRING,...  Resource the policy applies to (repeatable)']],
    [['platform', 'mutation', 'scheduled', 'delete'], []],
  ];
  for (const [words, flags] of cases) {
    const r = await qv([...words, '--help'], { home });
    assert.equal(r.code, 0, words.join(' '));
    assert.deepEqual(ownFlags(r.stdout), flags, words.join(' '));
  }
});

test('argument help texts', async () => {
  const cases = [
    [['kafka', 'producer', 'get'], ['<producer-id>  Kafka producer ID']],
    [['kafka', 'producer', 'transaction', 'fence'], ['<producer-id>  Transactional ID of the producer']],
    [['kafka', 'producer', 'transaction', 'abort'], ['<producer-id>  Kafka producer ID', '<topic>        Kafka topic name', '<partition>    Topic partition ID']],
    [['kafka', 'quota', 'client', 'delete'], ["<user>       User the quota applies to (use 'default' for no specific user)", "<client-id>  Client ID the quota applies to (use 'default' for no specific client ID)"]],
    [['kafka', 'quota', 'ip', 'delete'], ["<ip-address>  IP address the quota applies to (use 'default' for no specific IP)"]],
    [['kafka', 'broker', 'config', 'update'], ['<broker-id>    Broker ID', '<config-name>  Configuration key name', '<value>        Configuration value']],
    [['kafka', 'connect', 'task', 'status'], ['<connector>  Connector name', '<task-id>    Task ID']],
    [['kafka', 'connect', 'plugin', 'validate'], ['<plugin>  Connector plugin class name']],
    [['kafka', 'schema', 'compatibility', 'update'], ['<subject>        Subject name', '<compatibility>  Compatibility level (e.g. BACKWARD, FORWARD, FULL, NONE)']],
    [['kafka', 'schema', 'version', 'get'], ['<subject>  Subject name', '<version>  Version number']],
    [['platform', 'mutation', 'get'], ['<id>  Mutation ID']],
    [['platform', 'mutation', 'scheduled', 'get'], ['<id>  Scheduled mutation ID']],
    [['platform', 'policy', 'delete'], ['<id>  Temporary policy ID']],
  ];
  for (const [words, args] of cases) {
    const r = await qv([...words, '--help'], { home });
    const lines = r.stdout.split('\n');
    const from = lines.indexOf('Arguments:');
    assert.deepEqual(lines.slice(from + 1, from + 1 + args.length).map((l) => l.trim()), args, words.join(' '));
  }
});
