// Runs one piece of benchmark work through DuckDB (its Node package, installed
// by install-duckdb.sh) and prints one line: "seconds groups [load-seconds query-seconds query-peak-kB run-peak-kB]".
//
//   node duckdb-peer.mjs MODULES THREADS WORK ...   with DuckDB's threads set to THREADS (the cores the
//                                                   benchmark may use), WORK one of:
//   node duckdb-peer.mjs MODULES count FILE FIELDS   GROUP BY over FIELDS tab-separated text columns of FILE:
//                                                   the whole query from the text file, then the same
//                                                   GROUP BY over the values already loaded in a table, and
//                                                   the peak resident memory of the process during that
//                                                   GROUP BY (its loaded table included; 0 when the system
//                                                   does not let the peak be reset), and that of the whole run
//   node duckdb-peer.mjs MODULES syslog-hosts FILE   lines per host of a Syslog file (regular expression)
//   node duckdb-peer.mjs MODULES syslog-query FILE HOSTS
//                                                   lines of a Syslog file whose host (fourth word) is in
//                                                   the file HOSTS (one a line, any case) and whose program
//                                                   (fifth word) contains "sshd" or whose message (after the
//                                                   first ": ") contains "failed", any case: "seconds count"
//
// MODULES is the node_modules folder holding @duckdb/node-api. DuckDB runs THREADS threads.
// The groups of a COUNT stay in DuckDB as a result table; only their number is printed.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const [modules, threadsArg, work, file, fieldsArg] = process.argv.slice(2);
const threads = Number(threadsArg);
if (!Number.isInteger(threads) || threads < 1) {
    console.error('duckdb-peer: THREADS must be a whole number from 1');
    process.exit(2);
}
const require = createRequire(path.join(modules, 'peer.js'));
const { DuckDBInstance } = require('@duckdb/node-api');

const quote = (s) => "'" + s.replaceAll("'", "''") + "'";
const now = () => Number(process.hrtime.bigint()) / 1e9;

const instance = await DuckDBInstance.create(':memory:');
const db = await instance.connect();
await db.run(`SET threads = ${threads}`);
const rowsOf = async (sql) => (await db.runAndReadAll(sql)).getRows();
// The peak resident memory of this process (kB) from now on: Linux resets it on "5" to clear_refs.
const resetPeak = () => {
    try {
        fs.writeFileSync('/proc/self/clear_refs', '5');
        return true;
    } catch {
        return false;
    }
};
const peakKb = () => {
    const m = /VmHWM:\s*(\d+)/.exec(fs.readFileSync('/proc/self/status', 'utf8'));
    return m ? Number(m[1]) : 0;
};

if (work === 'count') {
    const fields = Number(fieldsArg);
    const names = Array.from({ length: fields }, (_, i) => `c${i}`);
    const columns = '{' + names.map((n) => `'${n}': 'VARCHAR'`).join(', ') + '}';
    const source = `read_csv(${quote(file)}, delim='\\t', header=false, quote='', escape='', columns=${columns})`;
    const groupBy = names.join(', ');
    // The groups stay in DuckDB (a result table, unsorted): only their number comes to Node.
    const groupsOf = async (from) => {
        await db.run(`CREATE OR REPLACE TEMP TABLE r AS SELECT ${groupBy}, count(*) AS n FROM ${from} GROUP BY ${groupBy}`);
        return Number((await rowsOf('SELECT count(*) FROM r'))[0][0]);
    };
    let t = now();
    const direct = await groupsOf(source);
    const fromText = now() - t;
    t = now();
    await db.run(`CREATE TABLE v AS SELECT * FROM ${source}`);
    const load = now() - t;
    const runPeak = peakKb();
    const reset = resetPeak();
    t = now();
    const loaded = await groupsOf('v');
    const query = now() - t;
    const queryPeak = reset ? peakKb() : 0;
    if (loaded !== direct) throw new Error('group counts differ');
    const wholePeak = Math.max(runPeak, reset ? queryPeak : peakKb());
    console.log(`${fromText.toFixed(4)} ${direct} ${load.toFixed(4)} ${query.toFixed(4)} ${queryPeak} ${wholePeak}`);
} else if (work === 'syslog-hosts') {
    const source = `read_csv(${quote(file)}, delim='\\x01', header=false, quote='', escape='', columns={'line': 'VARCHAR'})`;
    const host = `regexp_extract(line, '^\\S+\\s+\\d+\\s+\\S+\\s+(\\S+)', 1)`;
    const t = now();
    const rows = await rowsOf(`SELECT ${host} AS host, count(*) AS lines FROM ${source} GROUP BY host ORDER BY host`);
    const seconds = now() - t;
    console.log(`${seconds.toFixed(4)} ${rows.length}`);
    for (const [h, n] of rows) console.log(`${h}\t${n}`);
} else if (work === 'syslog-query') {
    const lines = `read_csv(${quote(file)}, delim='\\x01', header=false, quote='', escape='', columns={'line': 'VARCHAR'})`;
    const hosts = `read_csv(${quote(fieldsArg)}, delim='\\x01', header=false, quote='', escape='', columns={'h': 'VARCHAR'})`;
    // Words as awk splits them (runs of blanks); the message as awk's substr($0, index($0, ": ") + 2).
    const words = `regexp_extract(line, '^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*(\\S*)', ['a', 'b', 'c', 'host', 'program'])`;
    const sql = `WITH l AS (SELECT ${words} AS w, substr(line, strpos(line, ': ') + 2) AS message FROM ${lines})
                 SELECT count(*) FROM l
                 WHERE lower(w.host) IN (SELECT lower(h) FROM ${hosts})
                   AND (contains(lower(w.program), 'sshd') OR contains(lower(message), 'failed'))`;
    const t = now();
    const rows = await rowsOf(sql);
    const seconds = now() - t;
    console.log(`${seconds.toFixed(4)} ${Number(rows[0][0])}`);
} else {
    console.error('usage: node duckdb-peer.mjs MODULES THREADS count FILE FIELDS | syslog-hosts FILE | syslog-query FILE HOSTS');
    process.exit(2);
}
