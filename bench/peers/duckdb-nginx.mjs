// Counts the lines of an nginx access log ("combined" format) by status
// through DuckDB (its Node package, installed by install-duckdb.sh) and
// prints "seconds groups", then one "status<TAB>lines" row per status.
//
//   node duckdb-nginx.mjs MODULES FILE
//
// MODULES is the node_modules folder holding @duckdb/node-api. The status is
// the number after the quoted request, as awk's $9 finds it in a request of
// three words. DuckDB uses every core it may run on.
import { createRequire } from 'node:module';
import path from 'node:path';

const [modules, file] = process.argv.slice(2);
const require = createRequire(path.join(modules, 'peer.js'));
const { DuckDBInstance } = require('@duckdb/node-api');

const quote = (s) => "'" + s.replaceAll("'", "''") + "'";
const now = () => Number(process.hrtime.bigint()) / 1e9;

const instance = await DuckDBInstance.create(':memory:');
const db = await instance.connect();
const source = `read_csv(${quote(file)}, delim='\\x01', header=false, quote='', escape='', columns={'line': 'VARCHAR'})`;
const status = `regexp_extract(line, '^\\S+ \\S+ \\S+ \\[[^\\]]*\\] "[^"]*" (\\d+) ', 1)`;
const t = now();
const rows = (await db.runAndReadAll(`SELECT ${status} AS status, count(*) AS lines FROM ${source} GROUP BY status ORDER BY status`)).getRows();
const seconds = now() - t;
console.log(`${seconds.toFixed(4)} ${rows.length}`);
for (const [s, n] of rows) console.log(`${s}\t${n}`);
