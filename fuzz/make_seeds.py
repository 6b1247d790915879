#!/usr/bin/env python3
"""Writes the fuzz harnesses' seed corpora (fuzz/corpus/<harness>/) from the
link's test vectors, the shipped workbook files and typical command lines.
Run again after changing a harness's input format."""
import json, os, struct, zlib

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)


def crc16(b):
    crc = 0xFFFF
    for x in b:
        crc ^= x
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(b):
    c = crc16(b)
    return bytes(b) + bytes([c & 0xFF, c >> 8])


def arrival(data, ends=True, fails=False, lost=False):
    flags = (1 if ends else 0) | (2 if fails else 0) | (4 if lost else 0)
    return struct.pack('<HB', len(data), flags) + bytes(data)


def read_reply(count, fill=lambda k: k):
    data = b''.join(struct.pack('>H', fill(k) & 0xFFFF) for k in range(count))
    return with_crc(bytes([1, 3, 2 * count & 0xFF]) + data)


def corpus(name, seeds):
    d = os.path.join(here, 'corpus', name)
    os.makedirs(d, exist_ok=True)
    for old in os.listdir(d):  # inputs of fixed findings stay as regression seeds
        if not old.startswith('finding-'):
            os.remove(os.path.join(d, old))
    for seed_name, data in seeds.items():
        with open(os.path.join(d, seed_name), 'wb') as f:
            f.write(data.encode() if isinstance(data, str) else data)


# Engine: operation byte, argument byte, arrivals.
write_echo = with_crc(bytes.fromhex('01100000000204'))[:0] + with_crc(bytes.fromhex('011000000002'))
block_compact = with_crc(bytes([1, 3, (636 * 2) & 0xFF]) + bytes(636 * 2))
block_full = with_crc(bytes([1, 3, (866 * 2) & 0xFF]) + bytes(866 * 2))
reply52 = read_reply(52)
engine = {
    'read_int16_52': bytes([0, 52]) + arrival(reply52),
    'read_int32_4': bytes([1, 4]) + arrival(with_crc(bytes.fromhex('010308 0000000A FFFFFFF6'))),
    'read_single_2': bytes([2, 2]) + arrival(with_crc(bytes.fromhex('010304 4048F5C3'))),
    'read_split_three': bytes([0, 52]) + arrival(reply52[:3], False) + arrival(reply52[3:50], False)
    + arrival(reply52[50:]),
    'read_bad_crc_then_good': bytes([0, 2]) + arrival(bytes.fromhex('0103040000000A7A35'))
    + arrival(bytes.fromhex('0103040000000A7A34')),
    'read_exception': bytes([0, 2]) + arrival(with_crc(bytes.fromhex('018302'))),
    'read_short_valid_crc': bytes([2, 8]) + arrival(with_crc(bytes.fromhex('010304 3F800000'))),
    'read_silent': bytes([0, 52]),
    'read_port_fails': bytes([0, 2]) + arrival(b'', True, True),
    'read_line_lost': bytes([0, 52]) + arrival(reply52[:10], False, False, True),
    'write_integer': bytes([3, 0x9A]) + arrival(with_crc(bytes.fromhex('0110009A0002'))),
    'write_single': bytes([3, 0x41]) + arrival(with_crc(bytes.fromhex('011000410002'))),
    'page_select': bytes([4, 7]) + arrival(write_echo),
    'block_compact': bytes([5, 0]) + arrival(block_compact),
    'block_full_split': bytes([5, 1]) + arrival(block_full[:900], False) + arrival(block_full[900:]),
    'garbage': bytes([0, 4]) + arrival(bytes(range(256))),
}
corpus('engine_serial', engine)
corpus('engine_tcp', engine)

# Record slots: layout byte, slot position (2 bytes), block reply.
def slot_block(full):
    size = 1732 if full else 424
    body = bytearray(size - 4)
    for k in range(0, size - 4, 4):
        body[k:k + 4] = struct.pack('>f', 230.0 + k)
    return bytes([1, 3, 0]) + bytes(body) + struct.pack('>I', sum(body))

corpus('record_slot', {
    'compact_first': bytes([0, 3, 0]) + slot_block(False),
    'full_first': bytes([1, 3, 0]) + slot_block(True),
    'compact_short': bytes([0, 3, 0]) + slot_block(False)[:200],
    'far_slot': bytes([2, 0, 0]) + slot_block(False),
})

corpus('cell_number', {
    'harmonic': '05:    12.50', 'sample': '017:  -3.250', 'fullwidth': '１９２００',
    'exponent': '1e400', 'hex_like': '  -0x10', 'arabic_digits': '٣٤٥', 'empty': '',
})

def settings(para, title='电力仪表', folder='/tmp'):
    cells = [[10, 1, title], [20, 1, str(para[0])], [21, 1, str(para[1])], [22, 1, str(para[2])],
             [23, 1, '0'], [24, 1, '0'], [25, 1, '0'], [30, 1, folder]]
    return json.dumps({'format': 'dpm-workbook', 'version': 1, 'active': 1,
                       'sheets': [{'name': 'Sheet1', 'rows': 30, 'cols': 1, 'cells': cells}]},
                      ensure_ascii=False)

workbooks = {}
for path in ['src/records/data.vts', 'src/measure/design/history_grid.json',
             'src/measure/design/value_grid.json', 'src/harmonics/design/harmonic_grid.json']:
    with open(os.path.join(root, path), 'rb') as f:
        workbooks[os.path.basename(path)] = f.read()
workbooks['settings'] = settings([1, 1, 9600])
corpus('workbook_file', workbooks)
corpus('settings_file', {
    'typical': settings([1, 1, 9600]), 'numbers_as_json': settings([20, 3, 19200]).replace('"20"', '20'),
    'far_cell': '{"format":"dpm-workbook","version":1,"sheets":[{"name":"a","cells":[[1048576,16384,"x"]]}]}',
    'not_ours': '{"format":"other"}', 'truncated': settings([1, 1, 9600])[:100],
    'gap': settings([1, 1, 9600]).replace('[23, 1, "0"]', '[23, 1, "40"]'),
})

corpus('port_map', {
    'file': 'COM1=/dev/ttyUSB0\nCOM7 = /dev/serial/by-id/usb-FTDI_FT232R-if00-port0\n# note\nCOM2=/dev/pts/3\n',
    'env': 'COM3=/dev/pts/4;COM1=/dev/ttyS0;COM99999999999=/dev/x',
    'malformed': 'COM=/dev/x\nCOM0=/dev/y\nCOM-1=/z\ncom4=\n',
})

def args(*a):
    return '\0'.join(a)

corpus('cli_args', {
    'read': args('--port', 'COM3', 'read', '0x0100', '52'),
    'poll': args('--tcp', '[::1]:30000', 'poll', '--interval', '1.5', '--count', '10', '--xlsx', 'out.xlsx'),
    'write': args('--device', '/dev/pts/3', '--addr', '7', 'write', '154', '1', '--kind', 'int32'),
    'params': args('params', 'write', 'rows.json', '--dry-run'),
    'records': args('records', '--out', 'r.csv', '--resume', '--json'),
    'harmonics': args('--baud', '19200', 'harmonics', '--phase', 'B'),
    'gap': args('--gap', '40', '--device', '/dev/pts/3', '--tcp', 'h:502', 'poll'),
    'link-options': args('--tcp', 'h:502', '--mbap', '--device', '/dev/pts/3', '--rs485=1,2',
                         '--low-latency', 'poll'),
})

corpus('params_file', {
    'rows': json.dumps({'rows': [{'row': 12, 'fields': [{'value': 1}]},
                                 {'row': 0, 'fields': [{'value': 1}, {'value': 250.5}, {'value': 180}]}]}),
    'array': json.dumps([{'row': 13, 'fields': [{'value': 2147483647}]}]),
    'text_value': json.dumps([{'row': 12, 'fields': [{'value': 'x'}]}]),
    'not_json': '{"rows": [',
})

# History journals: a byte choosing the file's name (see fuzz/journal_file.cpp), then its lines.
def journal_row(sheet, stamp, u='230.00', f='50.00', address=None):
    cells = ['0.00'] * 28
    cells[0], cells[1] = sheet, stamp
    cells[2], cells[9], cells[19] = u, f, '3.00'  # voltage, frequency, THD-U in their history columns
    return (f'{address},' if address else '') + ','.join(cells) + '\r\n'

def journal_poll(stamp, u='230.00', address=None):
    return ''.join(journal_row(s, stamp, u if s == 'A相数据' else '230.00', address=address)
                   for s in ['A相数据', 'B相数据', 'C相数据', '平均数据'])

journal_header = '\ufeff数据表,时间,电压(V),电流(A),"无功功率(Var)\n",视在功率(VA)\r\n'
corpus('journal_file', {
    'window': '\0' + journal_header + journal_poll('03-02 10:00:00') + journal_poll('03-02 10:02:00'),
    'bus_meter': '\1\ufeff地址,数据表,时间\r\n' + journal_poll('03-02 10:00:00', address=5)
    + journal_poll('03-02 10:00:00', address=7),
    'clock_put_back': '\2' + journal_poll('10-26 02:50:00') + journal_poll('10-26 02:10:00'),
    'clock_put_forward': '\3' + journal_poll('03-29 01:58:00', address=7) + journal_poll('03-29 03:00:00', address=7),
    'new_year': '\4' + journal_poll('12-31 23:59:59') + journal_poll('01-01 00:01:59'),
    'no_numbers_stray_row': '\0' + journal_poll('03-02 10:00:00', 'NaN')
    + journal_row('B相数据', '03-02 10:02:00') + journal_poll('03-02 10:02:00', '-Inf'),
})


def mbap_frame(tid, unit, pdu):
    return struct.pack('>HHHB', tid, 0, len(pdu) + 1, unit) + bytes(pdu)


def mbap_read_pdu(count, fill=0):
    return bytes([3, 2 * count & 0xFF]) + bytes((fill + k) & 0xFF for k in range(2 * count))


def mbap_head(tid, kind, addr):  # transaction, request kind (0x80 write, count - 1), address
    return struct.pack('>HBB', tid, kind, addr)


corpus('mbap_reply', {
    'reply': mbap_head(5, 51, 0) + mbap_frame(5, 1, mbap_read_pdu(52)),
    'stale_then_reply': mbap_head(5, 51, 0) + mbap_frame(4, 1, mbap_read_pdu(52))
    + mbap_frame(5, 1, mbap_read_pdu(52, 9)),
    'foreign_unit': mbap_head(9, 1, 0) + mbap_frame(9, 2, mbap_read_pdu(2))
    + mbap_frame(9, 1, mbap_read_pdu(2)),
    'exception': mbap_head(7, 1, 0) + mbap_frame(7, 1, bytes([0x83, 2])),
    'write_reply': mbap_head(3, 0x80 | 1, 0) + mbap_frame(3, 1, bytes([0x10, 0, 2, 0, 2])),
    'split_header': mbap_head(1, 1, 0) + mbap_frame(1, 1, mbap_read_pdu(2))[:5],
    'junk': mbap_head(2, 10, 4) + bytes(range(40)),
    'duplicate': mbap_head(8, 1, 0) + mbap_frame(8, 1, mbap_read_pdu(2)) * 2,
})


corpus('metrics_request', {
    'get': 'GET /metrics HTTP/1.1\r\nHost: localhost:9464\r\nUser-Agent: Prometheus/2.42.0\r\n'
    'Accept: application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5\r\n'
    'Accept-Encoding: gzip\r\nX-Prometheus-Scrape-Timeout-Seconds: 10\r\n\r\n',
    'head_query': 'HEAD /metrics?name[]=dpm_meter_up HTTP/1.0\n\n',
    'post_body': 'POST /metrics HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody',
    'pipelined': 'GET /metrics HTTP/1.1\r\n\r\nGET /other HTTP/1.1\r\n\r\n',
    'incomplete': 'GET /metrics HTTP/1.1\r\nHost: x\r\n',
    'no_version': 'GET /metrics\r\n\r\n',
    'tls_hello': bytes([0x16, 3, 1, 0, 0xa5, 1, 0, 0, 0xa1, 3, 3]) + bytes(20) + b'\n\n',
    'too_large': 'GET /metrics HTTP/1.1\r\nCookie: ' + 'a' * 8200 + '\r\n\r\n',
})

with open(os.path.join(root, 'packaging', 'dpm-agent.toml'), encoding='utf-8') as f:
    shipped_agent = f.read()
corpus('agent_config', {
    'shipped': shipped_agent,
    'gateways': '[[line]]\ntcp = "[fe80::1%eth0]:502"\nprotocol = "modbus-tcp"\ngap = 20\n'
    '[[line.meter]]\naddress = 7\nname = "m-7"\ninterval = 30\n'
    '[[line]]\ntcp = "gw.example:30000"\ntimeout = 500\n[[line.meter]]\naddress = 247\n'
    '[prometheus]\nlisten = ""\n',
    'serial_modes': '[[line]]\ndevice = "/dev/ttyS1"\nrs485 = [2, 10]\nlow_latency = true\n'
    'baud = 19200\ninterval = 0.5\n[[line.meter]]\naddress = 1\n',
    'mqtt_tls': '[agent]\nname = "site-2"\nidentification = false\n[[line]]\n'
    'device = "/dev/ttyUSB0"\n[[line.meter]]\naddress = 1\n'
    '[mqtt]\nhost = "broker"\nport = 8883\nbase_topic = "plant/meters"\n'
    'discovery_prefix = ""\nusername = "dpm"\npassword_file = "/etc/dpm/pw"\n'
    'tls_ca_file = "/etc/ssl/ca.crt"\ntls_cert_file = "c.pem"\ntls_key_file = "k.pem"\n'
    'keepalive = 60\n[prometheus]\nlisten = "[::1]:9464"\n',
    'faulty_topic': '[[line]]\ndevice = "/dev/ttyUSB0"\n[[line.meter]]\naddress = 1\n'
    '[mqtt]\nbase_topic = "dpm/\\u0000/#"\n',
    'not_toml': '[[line]\ndevice = /dev/ttyUSB0\n',
})

# Poll store segments (agent/poll_record_codec.h): the mode byte (1: an older
# segment, a whole newest one after it), then the segment's bytes.
def store_header(first, version=1):
    h = b'DPMPOLLS' + struct.pack('<IQ', version, first)
    return h + struct.pack('<I', zlib.crc32(h))


def store_record(seq, time_ms, meter, samples):
    name = meter.encode()
    body = struct.pack('<QqB', seq, time_ms, len(name)) + name + bytes([len(samples)])
    for q, block, value in samples:
        body += bytes([q * 4 + block]) + struct.pack('<d', value)
    length = struct.pack('<I', len(body))
    return length + struct.pack('<I', zlib.crc32(body, zlib.crc32(length))) + body


full = [(q, b, 230.0 + q + b / 10) for b in range(4) for q in range(13)]
store_records = [store_record(1, 1767225600000, 'meter-1', full),
                 store_record(2, 1767225610000, 'zähler-2', full[:5]),
                 store_record(3, 1767225620000, 'm3', [])]
store_whole = store_header(1) + b''.join(store_records)
store_flipped = bytearray(store_whole)
store_flipped[24 + len(store_records[0]) + 30] ^= 1
store_seeds = {
    'whole': store_whole,
    'torn_last': store_whole[:-7],
    'torn_length': store_whole[:24 + len(store_records[0]) + 3],
    'flipped_middle': bytes(store_flipped),
    'zeros_after': store_whole + bytes(600),
    'header_only': store_header(1),
    'torn_header': store_header(1)[:10],
    'other_version': store_header(1, 2) + b''.join(store_records),
    'seq_repeated': store_whole + store_records[2],
    'quantity_out_of_range': store_header(1) + store_record(1, 0, 'm', [(13, 0, 1.0)]),
    'empty': b'',
}
corpus('store_segment', {**{k: b'\0' + v for k, v in store_seeds.items()},
                         **{'older_' + k: b'\1' + v for k, v in store_seeds.items()}})
