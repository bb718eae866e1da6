<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BackupDialog</name>
    <message>
        <source>备份 %1</source>
        <translation>Backup %1</translation>
    </message>
    <message>
        <source>备份 %1 中有 %2 个工程。</source>
        <translation>The backup %1 holds %2 projects.</translation>
    </message>
    <message>
        <source>工程</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>段数</source>
        <translation>Segments</translation>
    </message>
    <message>
        <source>恢复到控制器</source>
        <translation>Restore to Controller</translation>
    </message>
    <message>
        <source>打开所选工程</source>
        <translation>Open Selected Project</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Channel</name>
    <message>
        <source>合格</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>不合格：%1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>串口不可用</source>
        <translation>Port unavailable</translation>
    </message>
    <message>
        <source>等待控制器</source>
        <translation>Waiting for a controller</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>写入中</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>请取下控制器</source>
        <translation>Remove the controller</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>工位 通道 %1</source>
        <translation>Station channel %1</translation>
    </message>
</context>
<context>
    <name>Cli</name>
    <message>
        <source>用法见 stepper-cli --help</source>
        <translation>For usage see stepper-cli --help</translation>
    </message>
    <message>
        <source>缺少命令</source>
        <translation>Missing command</translation>
    </message>
    <message>
        <source>本机没有串口</source>
        <translation>This machine has no serial ports</translation>
    </message>
    <message>
        <source>多余的参数：%1</source>
        <translation>Extra arguments: %1</translation>
    </message>
    <message>
        <source>未知命令：%1</source>
        <translation>Unknown command: %1</translation>
    </message>
    <message>
        <source>--timeout 应为 %1-%2 毫秒：%3</source>
        <translation>--timeout must be %1-%2 ms: %3</translation>
    </message>
    <message>
        <source>--retries 应为 0-%1：%2</source>
        <translation>--retries must be 0-%1: %2</translation>
    </message>
    <message>
        <source>未知选项：%1</source>
        <translation>Unknown option: %1</translation>
    </message>
    <message>
        <source>%1 需要一个值（%2）</source>
        <translation>%1 needs a value (%2)</translation>
    </message>
    <message>
        <source>%1 不带值</source>
        <translation>%1 takes no value</translation>
    </message>
    <message>
        <source>%1 不接受 %2</source>
        <translation>%1 does not take %2</translation>
    </message>
    <message>
        <source>%1 只能给出一次</source>
        <translation>%1 may be given only once</translation>
    </message>
    <message>
        <source>%1 需要 %2</source>
        <translation>%1 needs %2</translation>
    </message>
    <message>
        <source>标准输出</source>
        <translation>standard output</translation>
    </message>
    <message>
        <source>标准输入</source>
        <translation>standard input</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation>Cannot read: %1</translation>
    </message>
    <message>
        <source>超过 %1 字节，不是工程文件</source>
        <translation>Over %1 bytes: not a project file</translation>
    </message>
    <message>
        <source>写入失败：%1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>Write failed</translation>
    </message>
    <message>
        <source>--project 应为十进制整数：%1</source>
        <translation>--project must be a whole decimal number: %1</translation>
    </message>
    <message>
        <source>%1 与 %2 不能同时给出</source>
        <translation>%1 and %2 cannot be given together</translation>
    </message>
    <message>
        <source>--json 与 %1 一起使用时需要 --output 文件</source>
        <translation>--json with %1 needs --output FILE</translation>
    </message>
    <message>
        <source>ports 只在 %1 时接受 %2</source>
        <translation>ports takes %2 only with %1</translation>
    </message>
    <message>
        <source>无法组成命令帧</source>
        <translation>Cannot build the command frame</translation>
    </message>
    <message>
        <source>schema 需要 project 或 backup：%1</source>
        <translation>schema needs project or backup: %1</translation>
    </message>
    <message>
        <source>标准输出：写入失败</source>
        <translation>Standard output: write failed</translation>
    </message>
    <message>
        <source>以下参数超出窗口的范围，已按控制器所存原样备份：</source>
        <translation>These values are outside the window&apos;s limits and were backed up as the controller holds them:</translation>
    </message>
    <message>
        <source>以下参数超出窗口的范围，将按备份原样写回：</source>
        <translation>These values are outside the window&apos;s limits and will be written back as the backup holds them:</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>重发（第 %1 次）</source>
        <translation>sent again (try %1)</translation>
    </message>
    <message>
        <source>：已读取，但文件未写入</source>
        <translation>: read, but the file was not written</translation>
    </message>
    <message>
        <source>（读回较慢时，加大 --timeout 可能有帮助）</source>
        <translation> (when read-backs are slow, a longer --timeout may help)</translation>
    </message>
    <message>
        <source>没有序列号 %1 的合格记录</source>
        <translation>No passing record of serial number %1</translation>
    </message>
    <message>
        <source>没有记录 %1</source>
        <translation>No record %1</translation>
    </message>
    <message>
        <source>记录 %1 的内容无法读取：%2</source>
        <translation>The content of record %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>restore 需要 FILE、%1 或 %2 中的一个</source>
        <translation>restore needs one of FILE, %1 or %2</translation>
    </message>
    <message>
        <source>--limit 应为正整数：%1</source>
        <translation>--limit must be a positive whole number: %1</translation>
    </message>
    <message>
        <source>--units 应为正整数：%1</source>
        <translation>--units must be a positive whole number: %1</translation>
    </message>
    <message>
        <source>--serials 从标准输入读取序列号，文件不能同时来自标准输入</source>
        <translation>--serials reads serial numbers from standard input; the file cannot come from standard input too</translation>
    </message>
    <message>
        <source>合格 %1，不合格 %2，合计 %3</source>
        <translation>Passed %1, failed %2, total %3</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>序列号 %1，%2</source>
        <translation>serial number %1, %2</translation>
    </message>
    <message>
        <source>合格（%1）</source>
        <translation>passed (%1)</translation>
    </message>
    <message>
        <source>已取消（%1）</source>
        <translation>cancelled (%1)</translation>
    </message>
    <message>
        <source>不合格（%1）：%2</source>
        <translation>failed (%1): %2</translation>
    </message>
    <message>
        <source>%1: 第 %2 台 %3</source>
        <translation>%1: unit %2 %3</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>%1 需要共享的生产记录（--records postgresql://用户@主机:端口/数据库）</source>
        <translation>%1 needs shared records (--records postgresql://USER@HOST:PORT/DB)</translation>
    </message>
    <message>
        <source>记录待上传：%1</source>
        <translation>Records waiting to be sent: %1</translation>
    </message>
    <message>
        <source>已上传 %1 条记录，没有待上传的记录</source>
        <translation>Sent %1 records; none is waiting</translation>
    </message>
    <message>
        <source>已上传 %1 条记录，记录待上传：%2</source>
        <translation>Sent %1 records; records waiting to be sent: %2</translation>
    </message>
    <message>
        <source>%1 应为日期（2026-12-15，本机时区的一天）或时间（2026-12-15T08:00:00Z、2026-12-15T16:00:00+08:00；不带时区时为本机时间）：%2</source>
        <translation>%1 must be a date (2026-12-15, a day in this machine&apos;s time zone) or a time (2026-12-15T08:00:00Z, 2026-12-15T16:00:00+08:00; without a zone, this machine&apos;s time): %2</translation>
    </message>
    <message>
        <source>序列号 %1，返工，%2</source>
        <translation>serial number %1, rework, %2</translation>
    </message>
    <message>
        <source>序列号输入已结束</source>
        <translation>The serial numbers&apos; input has ended</translation>
    </message>
    <message>
        <source>序列号 %1 不可用：不是 UTF-8 文本</source>
        <translation>Serial number %1 refused: not UTF-8 text</translation>
    </message>
    <message>
        <source>%1 需要共享生产记录的地址（postgresql://所有者@主机:端口/数据库）</source>
        <translation>%1 needs the address of a shared store (postgresql://OWNER@HOST:PORT/DATABASE)</translation>
    </message>
    <message>
        <source>已在 %1 建立生产记录的表（版本 %2）</source>
        <translation>Made the records tables on %1 (version %2)</translation>
    </message>
    <message>
        <source>%1 已有生产记录的表（版本 %2），其中的记录未改动</source>
        <translation>%1 already has the records tables (version %2); the records in them are unchanged</translation>
    </message>
    <message>
        <source>已建立角色 %1：其成员只能添加和读取记录，不能修改、删除或清空</source>
        <translation>Made the role %1: its members may only add and read records, not change, delete or empty them</translation>
    </message>
    <message>
        <source>角色 %1 已存在：其权限已重新设为只能添加和读取记录</source>
        <translation>The role %1 exists: its rights are set again to adding and reading records only</translation>
    </message>
    <message>
        <source>每个工位用自己的登录，作为 %1 的成员，例如在 psql 中：CREATE ROLE st1 LOGIN IN ROLE %1; \password st1。工位的密码放在该机的 ~/.pgpass 或 PGPASSWORD 中，不放在地址中</source>
        <translation>Each station logs in as its own login, a member of %1, for example in psql: CREATE ROLE st1 LOGIN IN ROLE %1; \password st1. A station&apos;s password goes in that machine&apos;s ~/.pgpass or PGPASSWORD, not in the address</translation>
    </message>
    <message>
        <source>记录未上传到服务器，留在本机（记录待上传：%1）：%2</source>
        <translation>The record did not reach the server and stays on this machine (records waiting to be sent: %1): %2</translation>
    </message>
    <message>
        <source>正在向服务器核对序列号 %1…</source>
        <translation>Checking serial number %1 with the server…</translation>
    </message>
    <message>
        <source>序列号 %1 未能与服务器核对，按未合格过的单元写入：%2</source>
        <translation>Serial number %1 could not be checked with the server and is written as one that has not passed: %2</translation>
    </message>
    <message>
        <source>--outcome 应为 pass、fail、unverified 或 cancelled：%1</source>
        <translation>--outcome must be pass, fail, unverified or cancelled: %1</translation>
    </message>
    <message>
        <source>%1 的生产记录的表已从版本 %2 升级到版本 %3，其中的记录都保留</source>
        <translation>The records tables on %1 were upgraded from version %2 to version %3; every record in them is kept</translation>
    </message>
    <message>
        <source>--shift 最多往前 %1 个班：%2</source>
        <translation>--shift goes back at most %1 shifts: %2</translation>
    </message>
    <message>
        <source>--shift：%1</source>
        <translation>--shift: %1</translation>
    </message>
    <message>
        <source>第 %1 班 %2</source>
        <translation>shift %1, %2</translation>
    </message>
    <message>
        <source>report 需要 %1 文件或 %2</source>
        <translation>report needs %1 FILE or %2</translation>
    </message>
    <message>
        <source>%1 应早于 %2</source>
        <translation>%1 must be before %2</translation>
    </message>
    <message>
        <source>%1 需要一个文件</source>
        <translation>%1 needs a file</translation>
    </message>
    <message>
        <source>--completion 需要 bash、zsh 或 fish：%1</source>
        <translation>--completion needs bash, zsh or fish: %1</translation>
    </message>
    <message>
        <source>--manpage 需要 en 或 zh：%1</source>
        <translation>--manpage needs en or zh: %1</translation>
    </message>
    <message>
        <source>用法见 %1 --help</source>
        <translation>For usage see %1 --help</translation>
    </message>
    <message>
        <source>%1 只用于 %2</source>
        <translation>%1 is only for %2</translation>
    </message>
</context>
<context>
    <name>CliHelp</name>
    <message>
        <source>串口设备：按所写的路径（不以 / 开头时相对于当前文件夹；含 / 或以点开头的文字：/dev/ttyUSB0、./ttyX），在 /dev 下查找的设备名（ttyUSB0），或端口号 n，即 /dev/ttyS(n-1)。write、restore 和 ports --probe 可给多次；同一设备只能指定一次，无论用什么名称或链接。</source>
        <translation>A serial device: a path as written, relative to the current folder when it does not begin with / (a text with a / or beginning with a point: /dev/ttyUSB0, ./ttyX), a device&apos;s name looked up under /dev (ttyUSB0), or a port number n, which is /dev/ttyS(n-1). Given more than once for write, restore and ports --probe; one device may be named only once, by whatever name or link.</translation>
    </message>
    <message>
        <source>工程号，%1 到 %2；clear 接受 %3 到 %4，与控制器相同。</source>
        <translation>A project number, %1 to %2; clear takes %3 to %4, as the controller does.</translation>
    </message>
    <message>
        <source>工程文件或备份文件写到哪里，要么完整写入，要么不写；- 为标准输出。只替换普通文件（经符号链接时，替换它所指的文件）；设备、FIFO、套接字或文件夹在发送任何内容之前即被拒绝。</source>
        <translation>Where to write the project or backup file, whole or not at all; - is standard output. Only a regular file is ever replaced (through a symbolic link, the file it leads to); a device, FIFO, socket or folder is refused before anything is sent.</translation>
    </message>
    <message>
        <source>读回所写内容并比较：默认如此。</source>
        <translation>Read back and compare what was written: the default.</translation>
    </message>
    <message>
        <source>不读回所写内容。</source>
        <translation>Do not read back what was written.</translation>
    </message>
    <message>
        <source>先读取工程，只发送不同的组。</source>
        <translation>Read the project first and send only the groups that differ.</translation>
    </message>
    <message>
        <source>同时向每个端口（用 --port 指定的，或本机列出的所有端口）询问工程 1，并说明哪个端口上有控制器应答。</source>
        <translation>Ask each port (those named with --port, or every port the machine lists) for project 1, all at once, and say which a controller answers on.</translation>
    </message>
    <message>
        <source>每个应答最多等这么久，%1 到 %2 毫秒（默认 %3；读回另加 %4）。</source>
        <translation>Wait for each reply this long, %1 to %2 ms (default %3; a read-back gets %4 more).</translation>
    </message>
    <message>
        <source>应答丢失的命令最多再发送 N 次，0 到 %1（默认 %2）。运行、停止和清除从不发送两次。</source>
        <translation>Send a command whose reply was lost again up to N times, 0 to %1 (default %2). Run, stop and the clears are never sent twice.</translation>
    </message>
    <message>
        <source>每个端口在标准输出上打印一个 JSON 对象（ports：port 和 description；--probe：port、outcome、message；传输：port、projects、commands_sent、retries、seconds、outcome、exit_status、save_sent、message、differences）。被拒绝的命令行或文件为一个对象，含 &quot;outcome&quot;: &quot;error&quot;、exit_status 和 message。</source>
        <translation>Print one JSON object per port on standard output (ports: port and description; --probe: port, outcome, message; transfers: port, projects, commands_sent, retries, seconds, outcome, exit_status, save_sent, message, differences). A command line or file that is refused is one object with &quot;outcome&quot;: &quot;error&quot;, exit_status and message.</translation>
    </message>
    <message>
        <source>在标准错误上打印发送的每一帧和识别出的每个应答（不是应答的字节单独一行），带毫秒时间戳和十六进制。</source>
        <translation>Print every frame sent and every reply as it was recognised (bytes that are no reply on a line of their own), with a millisecond time stamp and hex, on standard error.</translation>
    </message>
    <message>
        <source>所有端口合计有 N 台结束（合格或不合格）后停止。</source>
        <translation>Stop once N units have ended, passed or failed, on all ports together.</translation>
    </message>
    <message>
        <source>从标准输入读取序列号，每行一个，按控制器到来的顺序分给各台；一台会等待它的序列号。序列号为 1 到 %1 个可打印字符；不符合的、本次已给过的或以前已合格的序列号被拒绝，该台等待下一个。输入结束且其序列号用完后，不再接收新的一台：线上的各台完成后工位结束。</source>
        <translation>Read serial numbers from standard input, one a line, and give them to units in the order their controllers arrive; a unit waits for its number. A number is 1 to %1 printable characters; one that is not, one already given in this run, or one that has passed before is refused, and the unit waits for the next. At the end of the input, once its numbers are used, no new unit is taken: the units on the line finish and the station ends.</translation>
    </message>
    <message>
        <source>返修工位（与 --serials 一起）：接受以前已合格的序列号，该台记录为返修（action rework）。</source>
        <translation>A rework station (with --serials): a serial number that has passed before is taken, and its unit recorded as a rework (action rework).</translation>
    </message>
    <message>
        <source>每条记录中的工位名称（默认：本机的主机名）。</source>
        <translation>The station&apos;s name in every record (default: the machine&apos;s host name).</translation>
    </message>
    <message>
        <source>每条记录中的操作员姓名。</source>
        <translation>The operator&apos;s name in every record.</translation>
    </message>
    <message>
        <source>生产记录文件（SQLite），或整条产线在 PostgreSQL 服务器上共享的记录：postgresql://用户@主机:端口/数据库，? 之后可带 sslmode=... 等 libpq 参数。密码来自 PGPASSWORD 或 ~/.pgpass，从不来自地址。使用服务器时，每条记录先存入本机的记录文件，再在后台发送。默认：环境变量 STEPPER_RECORDS，否则为程序数据文件夹中的 records.sqlite。</source>
        <translation>The records file (SQLite), or the records a whole line shares on a PostgreSQL server: postgresql://USER@HOST:PORT/DB, with sslmode=... and other libpq parameters after a ?. The password comes from PGPASSWORD or ~/.pgpass, never from the URI. With a server, each record is kept in the machine&apos;s records file first and sent on in the background. Default: the STEPPER_RECORDS environment variable, else records.sqlite in the program&apos;s data folder.</translation>
    </message>
    <message>
        <source>一台的序列号，1 到 64 个可打印字符（前后的空白不计）：records 显示该台的记录；restore 写回其最新合格记录所保存的内容。</source>
        <translation>A unit&apos;s serial number, 1 to 64 printable characters (blanks around it do not count): records shows that unit&apos;s records; restore writes back what its newest passing record holds.</translation>
    </message>
    <message>
        <source>restore：写回这条记录所保存的内容。</source>
        <translation>restore: write back what this record holds.</translation>
    </message>
    <message>
        <source>在 DATE 或之后开始的记录：本机时区的一天（2026-12-15），或所注时区的时间（2026-12-15T08:00:00Z、2026-12-15T16:00:00+08:00），未注时区时为本机时间。</source>
        <translation>Records that started at or after DATE: a day of this machine&apos;s time zone (2026-12-15), or a time in the zone it names (2026-12-15T08:00:00Z, 2026-12-15T16:00:00+08:00) or, naming none, in this machine&apos;s.</translation>
    </message>
    <message>
        <source>在 DATE 之前开始的记录，DATE 的读法与 --since 相同；只给一天时包括那一整天。</source>
        <translation>Records that started before DATE, read as --since reads it; a day alone includes that whole day.</translation>
    </message>
    <message>
        <source>只列出该结果的记录。</source>
        <translation>Records of that outcome only.</translation>
    </message>
    <message>
        <source>最多 N 条记录，取最新的。</source>
        <translation>At most N records, the newest.</translation>
    </message>
    <message>
        <source>以 CSV 打印记录，第一行为表头，供电子表格使用。</source>
        <translation>Print the records as CSV, a header line first, for a spreadsheet.</translation>
    </message>
    <message>
        <source>立即把本机等待上传的记录发送到 --records 的服务器；只有没有记录再等待时退出状态才为 0。</source>
        <translation>Send the records that wait on this machine to the server of --records now; exit status 0 only when none is left waiting.</translation>
    </message>
    <message>
        <source>以数据库所有者的身份，一次性设置一条产线生产记录的 PostgreSQL 数据库：建立各表，以及组角色 %1，其成员只能添加和读取记录，别无其他（不能更新、删除或修改表）。此后每个工位以其成员身份登录。再次运行时保留所有记录，并重新设置权限。</source>
        <translation>Set up the PostgreSQL database of a line&apos;s records, once, as the database&apos;s owner: make the tables, and the group role %1 whose members may add records and read them and nothing else (no update, delete or change of the tables). Each station then logs in as a member of it. Run again, it keeps every record and sets the rights anew.</translation>
    </message>
    <message>
        <source>用法：stepper-cli 命令 [选项] [参数]</source>
        <translation>Usage: stepper-cli COMMAND [OPTIONS] [ARGUMENTS]</translation>
    </message>
    <message>
        <source>命令：</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>选项：</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>显示本帮助。</source>
        <translation>Show this help.</translation>
    </message>
    <message>
        <source>显示版本。</source>
        <translation>Show the version.</translation>
    </message>
    <message>
        <source>全部完成</source>
        <translation>all done</translation>
    </message>
    <message>
        <source>用法错误、文件有误，或输出无法写入（文件，或标准输出：已满、已关闭或管道断开）</source>
        <translation>bad usage, a bad file, or an output that could not be written (a file, or standard output: full, closed or a broken pipe)</translation>
    </message>
    <message>
        <source>端口无法打开，或已断开</source>
        <translation>a port could not be opened, or was lost</translation>
    </message>
    <message>
        <source>无应答，或应答无法识别</source>
        <translation>no reply, or an unrecognised one</translation>
    </message>
    <message>
        <source>校验发现不同</source>
        <translation>verify found differences</translation>
    </message>
    <message>
        <source>已取消（Ctrl-C）</source>
        <translation>cancelled (Ctrl-C)</translation>
    </message>
    <message>
        <source>station：在 --units N 台结束之前就结束了</source>
        <translation>station: it ended before --units N units had ended</translation>
    </message>
    <message>
        <source>station：某台已写入，但其记录无法保存</source>
        <translation>station: a unit was written but its record could not be kept</translation>
    </message>
    <message>
        <source>有多个端口时，取各端口中最高的状态。</source>
        <translation>With several ports, the highest status of any port.</translation>
    </message>
    <message>
        <source>标准错误是终端时，在其上显示进度。Ctrl-C 让每个端口在线上的命令完成后停止；此后不再发送 SaveProject。</source>
        <translation>Progress is drawn on standard error when it is a terminal. Ctrl-C stops each port after the command on the line; SaveProject is then not sent.</translation>
    </message>
    <message>
        <source>设置串口（9600 波特 8N1）上的步进电机控制器：把工程文件同时写入一台或多台控制器，读回工程，校验，备份和恢复控制器的全部工程。每个命令只接受其下列出的选项，除标有“...”者外各给一次；数字都是十进制整数。</source>
        <translation>Sets up stepper-motor controllers on serial ports (9600 baud 8N1): writes a project file to one or many controllers at once, reads projects back, verifies them, and backs up and restores every project of a controller. Each command takes only the options listed with it, each once unless marked &quot;...&quot;; numbers are whole decimal numbers.</translation>
    </message>
    <message>
        <source>退出状态：</source>
        <translation>Exit status:</translation>
    </message>
    <message>
        <source>列出本机的串口。带 --probe 时，同时向每个端口（或用 --port 指定的端口）询问工程 1，并说明哪个端口上有控制器应答；有一个应答时退出状态为 0。</source>
        <translation>List the machine&apos;s serial ports. With --probe, ask each (or those named with --port) for project 1, all at once, and say which a controller answers on; exit status 0 when one does.</translation>
    </message>
    <message>
        <source>把工程 N 读入工程文件（没有 --output 或为 --output - 时写到标准输出）。</source>
        <translation>Read project N into a project file (standard output without --output or with --output -).</translation>
    </message>
    <message>
        <source>把工程文件（- 为标准输入）同时写入每个端口，保存在每台控制器中，并读回比较。--changed-only 先读取，只发送不同的组。</source>
        <translation>Write the project file (- for standard input) to every port at once, save it in each controller, and read it back to compare. --changed-only reads first and sends only the groups that differ.</translation>
    </message>
    <message>
        <source>把控制器与工程文件（- 为标准输入）比较。</source>
        <translation>Compare a controller with a project file (- for standard input).</translation>
    </message>
    <message>
        <source>把工程 1 到 15 读入备份文件（- 为标准输出）。</source>
        <translation>Read projects 1 to 15 into a backup file (- for standard output).</translation>
    </message>
    <message>
        <source>把备份文件（- 为标准输入）的每个工程同时写入每个端口，并逐个读回比较。用 --serial 或 --record 代替文件时：写回该台最新合格记录（或该记录）建立时所保存的内容。</source>
        <translation>Write every project of a backup file (- for standard input) to every port at once, and read each back to compare. With --serial or --record instead of a file: what that unit held when its newest passing record (or that record) was made.</translation>
    </message>
    <message>
        <source>启动工程的运行。</source>
        <translation>Start the project&apos;s run.</translation>
    </message>
    <message>
        <source>停止工程的运行。</source>
        <translation>Stop the project&apos;s run.</translation>
    </message>
    <message>
        <source>清除工程 N。</source>
        <translation>Clear project N.</translation>
    </message>
    <message>
        <source>清除所有工程。</source>
        <translation>Clear every project.</translation>
    </message>
    <message>
        <source>运行生产工位：在每个端口上同时等待控制器，写入工程文件或备份文件并校验，记录这一台，等它被取下，然后重新开始；直到 Ctrl-C，直到 --units N 台结束，或直到 --serials 的序列号用完。每台在标准输出上一行。</source>
        <translation>Run a production station: on every port at once, wait for a controller, write the project or backup file and verify it, record the unit, wait for it to be taken off, and start again; until Ctrl-C, until --units N have ended, or until the serial numbers of --serials run out. One line a unit on standard output.</translation>
    </message>
    <message>
        <source>打印各台和各次传输的记录，最新的在前，以行、CSV 或 JSON Lines 格式。带 --sync 时改为把本机等待上传的记录发送到共享存储的服务器；带 --init-server 时设置产线的服务器。</source>
        <translation>Print the records of units and transfers, newest first, as lines, CSV or JSON Lines. With --sync, send the records that wait on this machine to the shared store&apos;s server instead; with --init-server, set up a line&apos;s server.</translation>
    </message>
    <message>
        <source>打印工程文件或备份文件的 JSON Schema。</source>
        <translation>Print the JSON Schema of the project file or of the backup file.</translation>
    </message>
    <message>
        <source>report：按窗口中设定的班次（默认 %1）取正在进行的班；N：它之前的第 N 个班（1 为最近结束的一个）；PATTERN：按这个班次取正在进行的班，本地时间，可跨过午夜（22:00-06:00）。代替 --since 和 --until。</source>
        <translation>report: the shift running now, by the shift pattern set in the window (default %1); N: the Nth shift before it (1 is the last one that ended); PATTERN: the shift running now by that pattern, local times, one that crosses midnight too (22:00-06:00). Instead of --since and --until.</translation>
    </message>
    <message>
        <source>report：只统计由该文件写入的各台（按记录中的文件名）。</source>
        <translation>report: the units written from that file only (its name as recorded).</translation>
    </message>
    <message>
        <source>report：把这些数字连同图表写成一个自成一体的 HTML 文件（不引用别处的任何内容，没有脚本），可在浏览器中打开或用 A4 纸打印。</source>
        <translation>report: write the figures as one HTML file with its charts, self-contained (nothing from elsewhere, no script), to open in a browser or print on A4.</translation>
    </message>
    <message>
        <source>统计一个时段（没有 --since、--until 或 --shift 时为全部记录）、一个工位、一名操作员或一个文件的各台：件数、一次合格率与最终合格率、按原因分的不合格、每小时件数，以及每个通道在机器上和等待下一台的时间。--html FILE 写出带图表的报告，供浏览器打开或打印；--json 把这些数字打印为一个 JSON 对象。</source>
        <translation>Sum up the units of a period (all of them without --since, --until or --shift), of a station, an operator or a file: units, first-pass and final yield, failures by kind, units per hour, and each channel&apos;s time in the machine and waiting for the next unit. --html FILE writes a report with its charts to open in a browser or print; --json prints the figures as one JSON object.</translation>
    </message>
    <message>
        <source>在 --csv 的输出前加上 UTF-8 字节顺序标记，供中文 Windows 上的电子表格按 UTF-8 读取。</source>
        <translation>Put a UTF-8 byte-order mark before the output of --csv, so that a spreadsheet on a Chinese Windows reads it as UTF-8.</translation>
    </message>
</context>
<context>
    <name>CliManual</name>
    <message>
        <source>用户命令</source>
        <translation>User Commands</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>写入、读取、校验、备份和恢复步进电机控制器的工程</source>
        <translation>write, read, verify, back up and restore stepper-motor controller projects</translation>
    </message>
    <message>
        <source>概述</source>
        <translation>SYNOPSIS</translation>
    </message>
    <message>
        <source>命令</source>
        <translation>COMMAND</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>OPTIONS</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>ARGUMENTS</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>DESCRIPTION</translation>
    </message>
    <message>
        <source>选项：</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>环境</source>
        <translation>ENVIRONMENT</translation>
    </message>
    <message>
        <source>没有 --records 时的生产记录位置：记录文件，或 postgresql:// 地址。</source>
        <translation>Where the records are kept when --records is not given: a records file, or a postgresql:// address.</translation>
    </message>
    <message>
        <source>登录生产记录服务器的密码；没有它时用 ~/.pgpass。libpq 的其他 PG* 变量（PGPASSFILE、PGSSLMODE 等）也起作用。</source>
        <translation>The password for the records server; without it, ~/.pgpass. libpq&apos;s other PG* variables (PGPASSFILE, PGSSLMODE and the like) count too.</translation>
    </message>
    <message>
        <source>记录中的登录名。</source>
        <translation>The login name in each record.</translation>
    </message>
    <message>
        <source>消息的语言：英语环境（en_*）下为英语，其他环境下为中文。</source>
        <translation>The language of the messages: English under an English locale (en_*), Chinese under any other.</translation>
    </message>
    <message>
        <source>数据文件夹，默认为 ~/.local/share。</source>
        <translation>The data folder, ~/.local/share by default.</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>FILES</translation>
    </message>
    <message>
        <source>默认的生产记录文件（SQLite），窗口和命令行共用；使用服务器时也是本机待上传记录的存放处。</source>
        <translation>The default records file (SQLite), shared by the window and the command line; with a server, where this machine&apos;s records wait to be sent.</translation>
    </message>
    <message>
        <source>生产记录服务器的密码，每行一个（主机:端口:数据库:用户:密码）。</source>
        <translation>Passwords for the records server, one a line (host:port:database:user:password).</translation>
    </message>
    <message>
        <source>串口。打开串口需要是 dialout 组的成员。</source>
        <translation>Serial ports. Opening one takes membership of the dialout group.</translation>
    </message>
    <message>
        <source>工程文件和备份文件的 JSON Schema，与 schema 命令打印的相同。</source>
        <translation>The JSON Schema of the project file and of the backup file, as the schema command prints them.</translation>
    </message>
    <message>
        <source>退出状态</source>
        <translation>EXIT STATUS</translation>
    </message>
    <message>
        <source>参见</source>
        <translation>SEE ALSO</translation>
    </message>
    <message>
        <source>命令</source>
        <comment>the section of the commands</comment>
        <translation>COMMANDS</translation>
    </message>
</context>
<context>
    <name>Commands</name>
    <message>
        <source>启动本工程运行</source>
        <translation>Run this project</translation>
    </message>
    <message>
        <source>停止本工程运行</source>
        <translation>Stop this project</translation>
    </message>
    <message>
        <source>工程参数保存</source>
        <translation>Save project parameters</translation>
    </message>
    <message>
        <source>所有参数清零</source>
        <translation>Clear all parameters</translation>
    </message>
    <message>
        <source>工程 %1 参数清零</source>
        <translation>Clear the parameters of project %1</translation>
    </message>
    <message>
        <source>读取工程 %1</source>
        <translation>Read project %1</translation>
    </message>
    <message>
        <source>设定</source>
        <translatorcomment>Cut from the end of a field name where a command is described (“运行距离设定” reads “运行距离 = …”). The English field names have no such ending, so nothing is cut.</translatorcomment>
        <translation> setting</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>（第%1段）</source>
        <translation> (segment %1)</translation>
    </message>
    <message>
        <source>已完成：%1</source>
        <translation>Done: %1</translation>
    </message>
    <message>
        <source>已设定 %1</source>
        <translation>Set: %1</translation>
    </message>
    <message>
        <source>正向</source>
        <translation>forward</translation>
    </message>
    <message>
        <source>反向</source>
        <translation>reverse</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>reading</translation>
    </message>
</context>
<context>
    <name>Controllers</name>
    <message>
        <source>%1正在使用 %2</source>
        <translation>%1 is using %2</translation>
    </message>
    <message>
        <source>%1正在使用 %2，请等它完成后再试</source>
        <translation>%1 is using %2; try again once it has finished</translation>
    </message>
    <message>
        <source>%1正在使用 %2，它现在空闲。要接管这个串口吗？</source>
        <translation>%1 is using %2 and is idle now. Take the port over?</translation>
    </message>
    <message>
        <source>串口 %1 已交给%2</source>
        <translation>Port %1 was handed over to %2</translation>
    </message>
</context>
<context>
    <name>Desk</name>
    <message>
        <source>串口通信忙，稍后再发！</source>
        <translation>The port is busy; send again in a moment!</translation>
    </message>
    <message>
        <source>串口未打开，请先打开串口！</source>
        <translation>The port is not open; open it first!</translation>
    </message>
    <message>
        <source>串口写入失败，命令未发送！</source>
        <translation>Writing to the port failed; the command was not sent!</translation>
    </message>
    <message>
        <source>整个工程的传送正在进行，它结束或取消后才能发送命令</source>
        <translation>A whole-project transfer is running; commands can be sent once it has ended or been cancelled</translation>
    </message>
</context>
<context>
    <name>Figures</name>
    <message>
        <source>没有班次：班次写作 08:00-16:00，多个班次以逗号分隔</source>
        <translation>No shifts: a shift is written 08:00-16:00, several shifts separated by commas</translation>
    </message>
    <message>
        <source>班次“%1”不是 时:分-时:分 的形式（如 08:00-16:00、22:00-06:00）</source>
        <translation>The shift &quot;%1&quot; is not of the form hh:mm-hh:mm (such as 08:00-16:00 or 22:00-06:00)</translation>
    </message>
    <message>
        <source>班次“%1”的开始与结束相同</source>
        <translation>The shift &quot;%1&quot; starts when it ends</translation>
    </message>
    <message>
        <source>班次“%1”与“%2”重叠</source>
        <translation>The shifts &quot;%1&quot; and &quot;%2&quot; overlap</translation>
    </message>
</context>
<context>
    <name>Form</name>
    <message>
        <source>设 定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>串口开启！</source>
        <translation>Port open!</translation>
    </message>
    <message>
        <source>串口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>确 定</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>工程读取与设定（最大15个工程，每个工程15段）</source>
        <translation>Read and set projects (up to 15 projects, 15 segments each)</translation>
    </message>
    <message>
        <source>工程号：</source>
        <translation>No.:</translation>
    </message>
    <message>
        <source>读 取 工 程 参 数</source>
        <translation>Read project</translation>
    </message>
    <message>
        <source>工程段数（步数）：</source>
        <translation>Segments (steps):</translation>
    </message>
    <message>
        <source>设定工程号与步数</source>
        <translation>Set project/segments</translation>
    </message>
    <message>
        <source>步进电机工程参数设定</source>
        <translation>Stepper motor project parameters</translation>
    </message>
    <message>
        <source>当前设定段号：</source>
        <translation>Segment:</translation>
    </message>
    <message>
        <source>上一段</source>
        <translation>Prev</translation>
    </message>
    <message>
        <source>下一段</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>工程基本参数，只需设定一次</source>
        <translation>Basic values: set once</translation>
    </message>
    <message>
        <source>电机步进角：</source>
        <translation>Step angle:</translation>
    </message>
    <message>
        <source>度</source>
        <translation>°</translation>
    </message>
    <message>
        <source>驱动对应细分数：</source>
        <translation>Microsteps:</translation>
    </message>
    <message>
        <source>单圈距离设定：</source>
        <translation>Distance/rev:</translation>
    </message>
    <message>
        <source>运行距离设定：</source>
        <translation>Run distance:</translation>
    </message>
    <message>
        <source>运行方向选择：</source>
        <translation>Direction:</translation>
    </message>
    <message>
        <source>正向</source>
        <translation>Fwd</translation>
    </message>
    <message>
        <source>电机启动速度（频率）：</source>
        <translation>Start speed (freq.):</translation>
    </message>
    <message>
        <source>加减速（频率）：</source>
        <translation>Accel (freq.):</translation>
    </message>
    <message>
        <source>电机运行速度（RPM）：</source>
        <translation>Run speed (RPM):</translation>
    </message>
    <message>
        <source>停止口设定：</source>
        <translation>Stop port:</translation>
    </message>
    <message>
        <source>输出设定值：1-12</source>
        <translation>Output: 1-12</translation>
    </message>
    <message>
        <source>输出设定：</source>
        <translation>Output:</translation>
    </message>
    <message>
        <source>本步延时设定：</source>
        <translation>Step delay:</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>启动口设定：</source>
        <translation>Start port:</translation>
    </message>
    <message>
        <source>段循环次数：</source>
        <translation>Seg. loops:</translation>
    </message>
    <message>
        <source>起始段：</source>
        <translation>First:</translation>
    </message>
    <message>
        <source>结束段：</source>
        <translation>Last:</translation>
    </message>
    <message>
        <source>工程循环次数：</source>
        <translation>Project loops:</translation>
    </message>
    <message>
        <source>说明：本上位机代码开源。编写上位机软件需要仔细参考我方提供的串口通信协议进行。</source>
        <translation>Note: this host software is open source. Follow our serial protocol closely.</translation>
    </message>
    <message>
        <source>工程参数保存命令</source>
        <translation>Save project</translation>
    </message>
    <message>
        <source>所有参数清零</source>
        <translation>Clear all projects</translation>
    </message>
    <message>
        <source>本工程参数清零</source>
        <translation>Clear this project</translation>
    </message>
    <message>
        <source>停止本工程运行</source>
        <translation>Stop project</translation>
    </message>
    <message>
        <source>启动本工程运行</source>
        <translation>Run project</translation>
    </message>
    <message>
        <source>数码管控制器-RS232设定软件</source>
        <translation>LED-Digit Controller - RS-232 Setup</translation>
    </message>
</context>
<context>
    <name>Limits</name>
    <message>
        <source>工程号</source>
        <translation>Project number</translation>
    </message>
    <message>
        <source>工程号出错，大于15或为0，请确定在1-15</source>
        <translation>Wrong project number (0 or above 15); it must be 1-15</translation>
    </message>
    <message>
        <source>工程段数（步数）</source>
        <translation>Segment count (steps)</translation>
    </message>
    <message>
        <source>工程步数出错，大于15或为0，请确定在1-15</source>
        <translation>Wrong segment count (0 or above 15); it must be 1-15</translation>
    </message>
    <message>
        <source>驱动对应细分数</source>
        <translation>Microsteps</translation>
    </message>
    <message>
        <source>设定参数存在不合理！</source>
        <translation>Some of the values are not reasonable!</translation>
    </message>
    <message>
        <source>电机步进角</source>
        <translation>Step angle</translation>
    </message>
    <message>
        <source>单圈距离设定</source>
        <translation>Distance per revolution</translation>
    </message>
    <message>
        <source>单圈距离设定出错！</source>
        <translation>Wrong distance per revolution!</translation>
    </message>
    <message>
        <source>起始段</source>
        <translation>First segment</translation>
    </message>
    <message>
        <source>结束段</source>
        <translation>Last segment</translation>
    </message>
    <message>
        <source>段循环次数</source>
        <translation>Segment loops</translation>
    </message>
    <message>
        <source>工程循环次数</source>
        <translation>Project loops</translation>
    </message>
    <message>
        <source>运行距离设定</source>
        <translation>Run distance</translation>
    </message>
    <message>
        <source>运行距离设定出错！</source>
        <translation>Wrong run distance!</translation>
    </message>
    <message>
        <source>运行方向选择</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>电机启动速度（频率）</source>
        <translation>Start speed (frequency)</translation>
    </message>
    <message>
        <source>启动频率设置出错！</source>
        <translation>Wrong start frequency!</translation>
    </message>
    <message>
        <source>加减速（频率）</source>
        <translation>Acceleration (frequency)</translation>
    </message>
    <message>
        <source>加减频率设置出错！</source>
        <translation>Wrong acceleration frequency!</translation>
    </message>
    <message>
        <source>电机运行速度（RPM）</source>
        <translation>Run speed (RPM)</translation>
    </message>
    <message>
        <source>运行速度设置出错！</source>
        <translation>Wrong run speed!</translation>
    </message>
    <message>
        <source>输出设定</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>输出设定出错！</source>
        <translation>Wrong output!</translation>
    </message>
    <message>
        <source>本步延时设定</source>
        <translation>Step delay</translation>
    </message>
    <message>
        <source>延时时间设定出错！</source>
        <translation>Wrong delay!</translation>
    </message>
    <message>
        <source>启动口设定</source>
        <translation>Start port</translation>
    </message>
    <message>
        <source>启动口设定出错！</source>
        <translation>Wrong start port!</translation>
    </message>
    <message>
        <source>停止口设定</source>
        <translation>Stop port</translation>
    </message>
    <message>
        <source>停止口设定出错！</source>
        <translation>Wrong stop port!</translation>
    </message>
    <message>
        <source>当前设定段号</source>
        <translation>Current segment</translation>
    </message>
    <message>
        <source>段号必须在1-15范围内！</source>
        <translation>The segment number must be 1-15!</translation>
    </message>
    <message>
        <source>%1超出范围，请输入%2-%3！</source>
        <translation>%1 is out of range; enter %2-%3!</translation>
    </message>
    <message>
        <source>%1不是有效数字：%2</source>
        <translation>%1 is not a valid number: %2</translation>
    </message>
    <message>
        <source>正向</source>
        <translation>Fwd</translation>
    </message>
    <message>
        <source>反向</source>
        <translation>Rev</translation>
    </message>
    <message>
        <source>%1超出线路可传送的范围，请输入%2-%3！</source>
        <translation>%1 is beyond what the line can carry; enter %2-%3!</translation>
    </message>
    <message>
        <source>（数字中不能有逗号）</source>
        <translation> (a number has no commas)</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>找不到串口 %1，请检查设备名和连线</source>
        <translation>Port %1 not found; check the device name and the cable</translation>
    </message>
    <message>
        <source>串口 %1 已被其他程序占用</source>
        <translation>Port %1 is in use by another program</translation>
    </message>
    <message>
        <source>没有权限打开串口 %1，请将用户加入 dialout 组</source>
        <translation>No permission to open port %1; add the user to the dialout group</translation>
    </message>
    <message>
        <source>%1 不是串口设备，无法设定 9600 波特率</source>
        <translation>%1 is not a serial port; 9600 baud cannot be set</translation>
    </message>
    <message>
        <source>串口 %1 已不可用，请检查连线</source>
        <translation>Port %1 is no longer available; check the cable</translation>
    </message>
    <message>
        <source>串口 %1 打开失败</source>
        <translation>Port %1 could not be opened</translation>
    </message>
    <message>
        <source>串口连接已断开，请检查连线后重新打开串口！</source>
        <translation>The port connection was lost; check the cable and open the port again!</translation>
    </message>
    <message>
        <source>控制器无应答，命令已取消，请检查连线后重试！</source>
        <translation>No reply from the controller; the command was cancelled. Check the cable and try again!</translation>
    </message>
    <message>
        <source>控制器的应答无法识别（命令：%1；收到：%2），命令已取消！</source>
        <translation>The controller&apos;s reply was not recognised (command: %1; received: %2); the command was cancelled!</translation>
    </message>
    <message>
        <source>读回的工程参数不完整（收到 %1 字节，应为 256 字节），命令已取消！</source>
        <translation>The project read back is incomplete (%1 bytes received, 256 expected); the command was cancelled!</translation>
    </message>
    <message>
        <source>控制器送回的是工程 %1 的参数，而不是工程 %2，命令已取消！</source>
        <translation>The controller sent the parameters of project %1, not of project %2; the command was cancelled!</translation>
    </message>
    <message>
        <source>串口已关闭，命令已取消：%1</source>
        <translation>The port was closed; command cancelled: %1</translation>
    </message>
    <message>
        <source>应答与所发命令不符：发送 %1，应答 %2（%3）</source>
        <translation>The reply does not match the command: sent %1, replied %2 (%3)</translation>
    </message>
    <message>
        <source>串口 %1 已在本程序中打开</source>
        <translation>Port %1 is already open in this program</translation>
    </message>
</context>
<context>
    <name>PortNames</name>
    <message>
        <source>串口号出错，请输入%1-%2的串口号或设备名！</source>
        <translation>Wrong port: enter a port number %1-%2 or a device name!</translation>
    </message>
    <message>
        <source>%1 不存在；当前文件夹中的 %2 请写作 ./%2</source>
        <translation>%1 does not exist; for %2 in the current folder, write ./%2</translation>
    </message>
    <message>
        <source>--port %1 给出了两次；每个设备只能给出一次</source>
        <translation>--port %1 is given twice; each device may be given only once</translation>
    </message>
    <message>
        <source>--port %1 与 --port %2 是同一个设备；每个设备只能给出一次</source>
        <translation>--port %1 and --port %2 are the same device; each device may be given only once</translation>
    </message>
</context>
<context>
    <name>Probe</name>
    <message>
        <source>找到控制器</source>
        <translation>Controller found</translation>
    </message>
    <message>
        <source>串口连接已断开</source>
        <translation>Port connection lost</translation>
    </message>
    <message>
        <source>不是控制器（收到：%1）</source>
        <translation>Not a controller (received: %1)</translation>
    </message>
    <message>
        <source>串口写入失败</source>
        <translation>Writing to the port failed</translation>
    </message>
    <message>
        <source>无应答（已询问 %1 次）</source>
        <translation>No reply (asked %1 times)</translation>
    </message>
    <message>
        <source>像是控制器，但读回不完整（收到 %1 字节，应为 256 字节）</source>
        <translation>Looks like a controller, but the read-back broke off (%1 bytes received, 256 expected)</translation>
    </message>
    <message>
        <source>像是控制器，但读回的不是所问的工程 1</source>
        <translation>Looks like a controller, but it read back another project than project 1</translation>
    </message>
</context>
<context>
    <name>ProjectDocument</name>
    <message>
        <source>工程文件 (*.json);;所有文件 (*)</source>
        <translation>Project files (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>工程表有未保存的修改，要先保存吗？</source>
        <translation>The project sheet has unsaved changes. Save them first?</translation>
    </message>
    <message>
        <source>%1 不能打开：%2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>已打开 %1</source>
        <translation>Opened %1</translation>
    </message>
    <message>
        <source>打开工程文件</source>
        <translation>Open Project File</translation>
    </message>
    <message>
        <source>工程表中有不合理的参数，不能保存：%1</source>
        <translation>The project sheet has values that are not reasonable and cannot be saved: %1</translation>
    </message>
    <message>
        <source>已保存 %1</source>
        <translation>Saved %1</translation>
    </message>
    <message>
        <source>工程%1.json</source>
        <translation>project%1.json</translation>
    </message>
    <message>
        <source>工程.json</source>
        <translation>project.json</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>打开备份中的工程 %1 将替换工程表中的内容。</source>
        <translation>Opening project %1 of the backup replaces what the sheet holds.</translation>
    </message>
    <message>
        <source>已打开备份 %1 中的工程 %2</source>
        <translation>Opened project %2 of the backup %1</translation>
    </message>
</context>
<context>
    <name>ProjectFile</name>
    <message>
        <source>true/false</source>
        <translation>true/false</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>a number</translation>
    </message>
    <message>
        <source>字符串</source>
        <translation>a string</translation>
    </message>
    <message>
        <source>数组 […]</source>
        <translation>an array […]</translation>
    </message>
    <message>
        <source>对象 {…}</source>
        <translation>an object {…}</translation>
    </message>
    <message>
        <source>空</source>
        <translation>null</translation>
    </message>
    <message>
        <source>第 %1 行第 %2 列（第 %3 字节）</source>
        <translation>line %1, column %2 (byte %3)</translation>
    </message>
    <message>
        <source>不是有效的 JSON：%1</source>
        <translation>Not valid JSON: %1</translation>
    </message>
    <message>
        <source>键 &quot;%1&quot; 在同一对象中出现了两次；每个键只能写一次</source>
        <translation>Key &quot;%1&quot; appears twice in one object; each key may be written only once</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>file</translation>
    </message>
    <message>
        <source>文件应为一个 JSON 对象 {…}，实际为%1</source>
        <translation>The file should be a JSON object {…}, but is %1</translation>
    </message>
    <message>
        <source>这是整机备份文件（%1），不是单个工程文件（%2）；请按备份读取</source>
        <translation>This is a backup of a whole controller (%1), not a project file (%2); read it as a backup</translation>
    </message>
    <message>
        <source>这是单个工程文件（%1），不是整机备份文件（%2）；请按工程读取</source>
        <translation>This is a project file (%1), not a backup of a whole controller (%2); read it as a project</translation>
    </message>
    <message>
        <source>未知的文件格式 &quot;%1&quot;，应为 %2</source>
        <translation>Unknown file format &quot;%1&quot;; expected %2</translation>
    </message>
    <message>
        <source>此文件是 %1 版本 %2，由更新的工具写成；本工具只读取版本 %3</source>
        <translation>This file is %1 version %2, written by a newer tool; this tool reads version %3 only</translation>
    </message>
    <message>
        <source>没有这个版本；本工具只读取版本 %1</source>
        <translation>No such version; this tool reads version %1 only</translation>
    </message>
    <message>
        <source>未知的键；此处可写的键为：%1</source>
        <translation>Unknown key; the keys allowed here are: %1</translation>
    </message>
    <message>
        <source>缺少此项</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>应为%1，实际为%2</source>
        <translation>should be %1, but is %2</translation>
    </message>
    <message>
        <source>%1应为整数</source>
        <translation>%1 must be a whole number</translation>
    </message>
    <message>
        <source>%1应为 %2 的整数倍</source>
        <translation>%1 must be a multiple of %2</translation>
    </message>
    <message>
        <source>应为 &quot;%1&quot;（正向）或 &quot;%2&quot;（反向）</source>
        <translation>should be &quot;%1&quot; or &quot;%2&quot;</translation>
    </message>
    <message>
        <source>一个工程最多 %1 段，文件中有 %2 段</source>
        <translation>A project has at most %1 segments; the file has %2</translation>
    </message>
    <message>
        <source>应为 ISO 8601 时间，如 2024-05-01T09:30:00+08:00</source>
        <translation>should be an ISO 8601 time such as 2024-05-01T09:30:00+08:00</translation>
    </message>
    <message>
        <source>工程号 %1 已在 projects[%2] 中出现；备份中每个工程号只能出现一次</source>
        <translation>Project number %1 already appears in projects[%2]; each project number may appear only once in a backup</translation>
    </message>
    <message>
        <source>无法写入：%1</source>
        <translation>Cannot write: %1</translation>
    </message>
    <message>
        <source>写入中断，原文件未改动：%1</source>
        <translation>Writing broke off; the file was left as it was: %1</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Saving failed: %1</translation>
    </message>
    <message>
        <source>无法打开：%1</source>
        <translation>Cannot open: %1</translation>
    </message>
    <message>
        <source>读取失败：%1</source>
        <translation>Reading failed: %1</translation>
    </message>
    <message>
        <source>文件过大（超过 %1 字节），不是工程文件</source>
        <translation>The file is too large (over %1 bytes) to be a project file</translation>
    </message>
    <message>
        <source>是指向 %1 的符号链接，而那里没有文件；请写出文件本身的路径</source>
        <translation>is a symbolic link to %1, where there is no file; give the path of the file itself</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>字符设备</source>
        <translation>a character device</translation>
    </message>
    <message>
        <source>块设备</source>
        <translation>a block device</translation>
    </message>
    <message>
        <source>命名管道（FIFO）</source>
        <translation>a named pipe (FIFO)</translation>
    </message>
    <message>
        <source>套接字</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>特殊文件</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>这是%1，不是普通文件；只有普通文件会被写入，它未被改动</source>
        <translation>this is %1, not a regular file; only a regular file is written, and it was left as it was</translation>
    </message>
    <message>
        <source>文件夹 %1 不存在</source>
        <translation>the folder %1 does not exist</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>no permission to write</translation>
    </message>
    <message>
        <source>只用于多于 %1 段的工程：应为 %2-%3 的整数，且 segments 中列出 %1 段</source>
        <translation>only for a project of more than %1 segments: a whole number %2-%3, with %1 segments listed</translation>
    </message>
    <message>
        <source>第 %1 段</source>
        <translation>Segment %1</translation>
    </message>
    <message>
        <source>备份中第 %1 个工程</source>
        <translation>Project %1 of the backup</translation>
    </message>
    <message>
        <source>%1 = %2：%3</source>
        <translation>%1 = %2: %3</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>ProjectSheet</name>
    <message>
        <source>添加一段</source>
        <translation>Add a segment</translation>
    </message>
    <message>
        <source>删除最后一段</source>
        <translation>Remove the last segment</translation>
    </message>
    <message>
        <source>在主窗口显示本段</source>
        <translation>Show this segment in the main window</translation>
    </message>
    <message>
        <source>第 %1 段</source>
        <translation>Segment %1</translation>
    </message>
    <message>
        <source>第 %1 段：%2</source>
        <translation>Segment %1: %2</translation>
    </message>
    <message>
        <source>未命名</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>工程表 - %1%2</source>
        <translation>Project Sheet - %1%2</translation>
    </message>
    <message>
        <source>控制器中为 %1</source>
        <translation>The controller has %1</translation>
    </message>
    <message>
        <source>运行方向应为“%1”或“%2”（或 0、1）</source>
        <translation>Direction must be “%1” or “%2” (or 0, 1)</translation>
    </message>
    <message>
        <source>%1只能填整数：%2</source>
        <translation>%1 takes whole numbers only: %2</translation>
    </message>
    <message>
        <source>%1只能精确到 %2：%3</source>
        <translation>%1 goes in steps of %2: %3</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>修改%1</source>
        <translation>Change %1</translation>
    </message>
    <message>
        <source>修改第 %1 段的%2</source>
        <translation>Change %2 of segment %1</translation>
    </message>
    <message>
        <source>粘贴的内容有 %1 行，从第 %2 段起要用到第 %3 段，而一个工程最多 %4 段：没有粘贴。</source>
        <translation>The pasted block has %1 rows: from segment %2 it would reach segment %3, and a project holds at most %4 segments. Nothing was pasted.</translation>
    </message>
    <message>
        <source>粘贴的内容有 %1 列，从“%2”起只放得下 %3 列：没有粘贴。</source>
        <translation>The pasted block has %1 columns: from &quot;%2&quot; on there is room for %3. Nothing was pasted.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>工程表中有不合理的参数，不能写入：%1</source>
        <translation>The project sheet has values that are not reasonable and cannot be written: %1</translation>
    </message>
    <message>
        <source>另有 %1 个不合理的参数</source>
        <translation>and %1 more values that are not reasonable</translation>
    </message>
    <message>
        <source>%1 个参数不合理：%2</source>
        <translation>%1 values are not reasonable: %2</translation>
    </message>
</context>
<context>
    <name>Prompts</name>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>不保存</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Records</name>
    <message>
        <source>无法打开生产记录 %1：%2</source>
        <translation>Cannot open the production records %1: %2</translation>
    </message>
    <message>
        <source>无法写入生产记录 %1：%2</source>
        <translation>Cannot write the production records %1: %2</translation>
    </message>
    <message>
        <source>无法读取生产记录 %1：%2</source>
        <translation>Cannot read the production records %1: %2</translation>
    </message>
    <message>
        <source>%1 不是生产记录文件</source>
        <translation>%1 is not a production records file</translation>
    </message>
    <message>
        <source>%1 由较新的程序写入（版本 %2），请升级</source>
        <translation>%1 was written by a newer program (version %2); please upgrade</translation>
    </message>
    <message>
        <source>缺少 Qt 的 SQLite 驱动（软件包 libqt6sql6-sqlite）</source>
        <translation>Qt&apos;s SQLite driver is missing (package libqt6sql6-sqlite)</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>生产记录未打开</source>
        <translation>the production records are not open</translation>
    </message>
    <message>
        <source>记录 %1 有本程序不认识的内容</source>
        <translation>record %1 holds values this program does not know</translation>
    </message>
    <message>
        <source>生产记录未以写入方式打开</source>
        <translation>the production records are not open for writing</translation>
    </message>
    <message>
        <source>共享生产记录 %1 由较新的程序建立（版本 %2），请升级</source>
        <translation>The shared records %1 were set up by a newer program (version %2); please upgrade</translation>
    </message>
    <message>
        <source>共享生产记录的地址 %1 不能带密码：请把密码放在环境变量 PGPASSWORD 或文件 ~/.pgpass 中</source>
        <translation>The address of the shared records %1 may not carry a password: put the password in the PGPASSWORD environment variable or in the file ~/.pgpass</translation>
    </message>
    <message>
        <source>共享生产记录的地址应为 postgresql://用户@主机:端口/数据库：%1</source>
        <translation>The address of the shared records should be postgresql://USER@HOST:PORT/DB: %1</translation>
    </message>
    <message>
        <source>共享生产记录的地址有无法使用的参数 %1：%2</source>
        <translation>The address of the shared records has a parameter that cannot be used, %1: %2</translation>
    </message>
    <message>
        <source>缺少 Qt 的 PostgreSQL 驱动（软件包 libqt6sql6-psql）</source>
        <translation>Qt&apos;s PostgreSQL driver is missing (package libqt6sql6-psql)</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>序列号为空</source>
        <translation>the serial number is empty</translation>
    </message>
    <message>
        <source>序列号超过 %1 个字符：%2</source>
        <translation>the serial number is longer than %1 characters: %2</translation>
    </message>
    <message>
        <source>序列号含有不可打印的字符（U+%1）</source>
        <translation>the serial number holds a character that does not print (U+%1)</translation>
    </message>
    <message>
        <source>生产记录 %1 已损坏，无法再添加记录（%2）；请保留此文件，另选生产记录文件</source>
        <translation>The production records %1 are damaged and cannot take another record (%2); keep the file and choose another records file</translation>
    </message>
    <message>
        <source>缺少表 %1</source>
        <translation>table %1 is missing</translation>
    </message>
    <message>
        <source>缺少索引 %1</source>
        <translation>index %1 is missing</translation>
    </message>
    <message>
        <source>服务器在 %1 秒内没有回答</source>
        <translation>The server did not answer within %1 seconds</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>未校验</source>
        <translation>Unverified</translation>
    </message>
    <message>
        <source>服务器上还没有生产记录的表：请数据库的所有者先运行一次 stepper-cli records --init-server postgresql://所有者@主机:端口/数据库</source>
        <translation>the server has no records tables yet: the database&apos;s owner has to run stepper-cli records --init-server postgresql://OWNER@HOST:PORT/DATABASE once first</translation>
    </message>
    <message>
        <source>无法设置共享生产记录 %1：%2</source>
        <translation>Cannot set up the shared records %1: %2</translation>
    </message>
    <message>
        <source>无法加载 PostgreSQL 的客户端库 %1（软件包 libpq5）</source>
        <translation>Cannot load PostgreSQL&apos;s client library %1 (package libpq5)</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>文件超出限值，未发送</source>
        <translation>The file breaks its limits; nothing was sent</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>应答无法识别</source>
        <translation>Unrecognised reply</translation>
    </message>
    <message>
        <source>回显的数值与发送的不同</source>
        <translation>The echo carried other values than were sent</translation>
    </message>
    <message>
        <source>校验发现不同</source>
        <translation>Verify found differences</translation>
    </message>
    <message>
        <source>串口连接已断开</source>
        <translation>Port connection lost</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>not written</translation>
    </message>
    <message>
        <source>停在</source>
        <translation>stopped in</translation>
    </message>
    <message>
        <source>已保存</source>
        <translation>saved</translation>
    </message>
    <message>
        <source>已校验</source>
        <translation>verified</translation>
    </message>
    <message>
        <source>有不同</source>
        <translation>different</translation>
    </message>
    <message>
        <source>无需写入</source>
        <translation>already held</translation>
    </message>
    <message>
        <source>工程 %1</source>
        <translation>Project %1</translation>
    </message>
    <message>
        <source> 第 %1 段</source>
        <translation>, segment %1</translation>
    </message>
    <message>
        <source>停在 %1：%2</source>
        <translation>Stopped at %1: %2</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1 条命令，重发 %2 次</source>
        <translation>%1 commands, %2 resent</translation>
    </message>
    <message>
        <source>本程序不认识的失败类型 %1</source>
        <translation>a failure kind this program does not know: %1</translation>
    </message>
    <message>
        <source>服务器上生产记录的表是旧版本（版本 %1）：请数据库的所有者运行一次 stepper-cli records --init-server postgresql://所有者@主机:端口/数据库</source>
        <translation>The records tables on the server are of an older version (version %1): the database&apos;s owner must run stepper-cli records --init-server postgresql://OWNER@HOST:PORT/DATABASE once</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>本时段没有记录</source>
        <translation>No records in this period</translation>
    </message>
    <message>
        <source>每小时件数</source>
        <translation>Units per hour</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>共 %1 件：合格 %2，不合格 %3，已取消 %4，未校验 %5；每小时 %6 件；一次合格率 %7，最终合格率 %8（%9 个序列号）</source>
        <translation>%1 units: %2 passed, %3 failed, %4 cancelled, %5 unverified; %6 units per hour; first-pass yield %7, final yield %8 (%9 serial numbers)</translation>
    </message>
    <message>
        <source>不合格原因（帕累托图）</source>
        <translation>Failures by kind (Pareto)</translation>
    </message>
    <message>
        <source>件数</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>累计占比</source>
        <translation>Cumulative share</translation>
    </message>
    <message>
        <source>本时段没有不合格的件</source>
        <translation>No unit failed in this period</translation>
    </message>
    <message>
        <source>%1 %2 件（%3）</source>
        <translation>%1 %2 (%3)</translation>
    </message>
    <message>
        <source>没有不合格的件</source>
        <translation>No unit failed</translation>
    </message>
    <message>
        <source>不合格 %1 件：%2</source>
        <translation>%1 units failed: %2</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>各通道每件的机器时间与等待时间</source>
        <translation>Machine and waiting time per unit on each channel</translation>
    </message>
    <message>
        <source>机器时间（写入与校验）</source>
        <translation>Machine time (write and verify)</translation>
    </message>
    <message>
        <source>等待时间</source>
        <translation>Waiting time</translation>
    </message>
    <message>
        <source>秒/件</source>
        <translation>seconds per unit</translation>
    </message>
    <message>
        <source>线路下限 %1 秒</source>
        <translation>wire floor %1 s</translation>
    </message>
    <message>
        <source>%1 个通道，每件机器时间 %2 秒，等待 %3 秒；空闲共 %4 分钟；线路每件下限 %5 秒</source>
        <translation>%1 channels, per unit %2 s machine time and %3 s waiting; %4 minutes idle in all; wire floor %5 s per unit</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>。</source>
        <translation>. </translation>
    </message>
    <message>
        <source>等待多于机器时间：添加操作员比添加通道更能提高产量</source>
        <translation>More waiting than machine time: more operators raise the output more than more channels</translation>
    </message>
    <message>
        <source>机器时间多于等待：添加通道比添加操作员更能提高产量</source>
        <translation>More machine time than waiting: more channels raise the output more than more operators</translation>
    </message>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>最早的记录</source>
        <translation>the first record</translation>
    </message>
    <message>
        <source>最新的记录</source>
        <translation>the last record</translation>
    </message>
    <message>
        <source>全部记录</source>
        <translation>all records</translation>
    </message>
    <message>
        <source>工位 %1</source>
        <translation>station %1</translation>
    </message>
    <message>
        <source>操作员 %1</source>
        <translation>operator %1</translation>
    </message>
    <message>
        <source>文件 %1</source>
        <translation>file %1</translation>
    </message>
    <message>
        <source>zh-CN</source>
        <comment>the HTML lang of the report</comment>
        <translation>en</translation>
    </message>
    <message>
        <source>生产统计</source>
        <translation>Production figures</translation>
    </message>
    <message>
        <source>时段：%1</source>
        <translation>Period: %1</translation>
    </message>
    <message>
        <source>筛选：%1</source>
        <translation>Filters: %1</translation>
    </message>
    <message>
        <source>记录：%1</source>
        <translation>Records: %1</translation>
    </message>
    <message>
        <source>生成于 %1</source>
        <translation>Made on %1</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>未校验</source>
        <translation>Unverified</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial numbers</translation>
    </message>
    <message>
        <source>一次合格率</source>
        <translation>First-pass yield</translation>
    </message>
    <message>
        <source>最终合格率</source>
        <translation>Final yield</translation>
    </message>
    <message>
        <source>线路每件下限</source>
        <translation>Wire floor per unit</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>各工位</source>
        <translation>By station</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>各操作员</source>
        <translation>By operator</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>各通道</source>
        <translation>By channel</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>机器时间（秒/件）</source>
        <translation>Machine time (s/unit)</translation>
    </message>
    <message>
        <source>等待时间（秒/件）</source>
        <translation>Waiting time (s/unit)</translation>
    </message>
    <message>
        <source>空闲（分钟）</source>
        <translation>Idle (minutes)</translation>
    </message>
    <message>
        <source>等待时间：一件的结果显示后到下一台控制器接上；超过 %1 分钟的间隔算作空闲。</source>
        <translation>Waiting time: from a unit&apos;s result shown to the next controller put on; a gap longer than %1 minutes counts as idle.</translation>
    </message>
</context>
<context>
    <name>Station</name>
    <message>
        <source>备份中没有工程</source>
        <translation>The backup holds no project</translation>
    </message>
    <message>
        <source>…（共 %1 个字符）</source>
        <translation>… (%1 characters in all)</translation>
    </message>
    <message>
        <source>串口 %1 上 %2 结束的一台</source>
        <translation>The unit that ended on %1 at %2</translation>
    </message>
    <message>
        <source>串口 %1 上 %2 结束的一台（序列号 %3）</source>
        <translation>The unit that ended on %1 at %2 (serial number %3)</translation>
    </message>
    <message>
        <source>已写入并校验 %1</source>
        <translation>holds %1, written and verified</translation>
    </message>
    <message>
        <source>已写入并保存 %1，但未通过校验：%2</source>
        <translation>holds %1, written and saved but not verified: %2</translation>
    </message>
    <message>
        <source>未保存 %1：%2</source>
        <translation>did not save %1: %2</translation>
    </message>
    <message>
        <source>%1的生产记录未能保存；该控制器%2。%3</source>
        <translation>%1 has no production record: it could not be kept; the controller %2. %3</translation>
    </message>
    <message>
        <source>序列号 %1 不可用：%2</source>
        <translation>Serial number %1 refused: %2</translation>
    </message>
    <message>
        <source>序列号 %1 已给出，正等待它的控制器</source>
        <translation>Serial number %1 has been given already and waits for its controller</translation>
    </message>
    <message>
        <source>序列号 %1 正在 %2 上写入</source>
        <translation>Serial number %1 is being written on %2</translation>
    </message>
    <message>
        <source>序列号 %1 已于 %2 在工位 %3 合格</source>
        <translation>Serial number %1 passed on %2 at station %3</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>Traffic</name>
    <message>
        <source>无法识别</source>
        <translation>Unrecognised</translation>
    </message>
    <message>
        <source>（校验和错误）</source>
        <translation> (wrong checksum)</translation>
    </message>
    <message>
        <source>读回：工程 %1（%2 字节）</source>
        <translation>Read back: project %1 (%2 bytes)</translation>
    </message>
    <message>
        <source>应答：%1</source>
        <translation>Reply: %1</translation>
    </message>
    <message>
        <source>（与所发命令不符）</source>
        <translation> (does not match the command sent)</translation>
    </message>
    <message>
        <source>应答开头（%1 字节）</source>
        <translation>Start of a reply (%1 bytes)</translation>
    </message>
    <message>
        <source>读回不完整：工程 %1（%2 字节，应为 %3 字节）</source>
        <translation>Read-back cut short: project %1 (%2 bytes of %3)</translation>
    </message>
    <message>
        <source>应答（%1 字节）</source>
        <translation>Reply (%1 bytes)</translation>
    </message>
    <message>
        <source>应答不完整（%1 字节）</source>
        <translation>Reply cut short (%1 bytes)</translation>
    </message>
    <message>
        <source>超时，未等到应答：%1</source>
        <translation>Timed out, no reply to: %1</translation>
    </message>
    <message>
        <source>串口已关闭，不再等待应答：%1</source>
        <translation>Port closed, no longer awaiting the reply to: %1</translation>
    </message>
    <message>
        <source>重发，第 %1 次：%2</source>
        <translation>Sent again, try %1: %2</translation>
    </message>
    <message>
        <source>已打开串口 %1</source>
        <translation>Port %1 opened</translation>
    </message>
    <message>
        <source>已关闭串口</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>串口连接已断开</source>
        <translation>Port connection lost</translation>
    </message>
    <message>
        <source>串口连接已断开（%1）</source>
        <translation>Port connection lost (%1)</translation>
    </message>
    <message numerus="yes">
        <source>读回：工程 %1，共 %n 段（%2 字节）</source>
        <translation>
            <numerusform>Read back: project %1, %n segment (%2 bytes)</numerusform>
            <numerusform>Read back: project %1, %n segments (%2 bytes)</numerusform>
        </translation>
    </message>
    <message>
        <source>另有 %1 字节无法识别，未列出</source>
        <translation>%1 more unrecognised bytes, not listed</translation>
    </message>
</context>
<context>
    <name>Transfer</name>
    <message>
        <source>工程 %1 的参数不能写入：%2</source>
        <translation>The parameters of project %1 cannot be written: %2</translation>
    </message>
    <message>
        <source>只写入工程 %1 有改动的参数</source>
        <translation>Write the changed parameters of project %1</translation>
    </message>
    <message>
        <source>写入工程 %1</source>
        <translation>Write project %1</translation>
    </message>
    <message>
        <source>校验工程 %1</source>
        <translation>Verify project %1</translation>
    </message>
    <message>
        <source>读取工程 %1</source>
        <translation>Read project %1</translation>
    </message>
    <message>
        <source>备份全部工程</source>
        <translation>Back up all projects</translation>
    </message>
    <message>
        <source>恢复 %1 个工程</source>
        <translation>Restore %1 projects</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>（%1 条命令，重发 %2 次，%3 秒）</source>
        <translation> (%1 commands, %2 retries, %3 s)</translation>
    </message>
    <message>
        <source>工程参数保存命令未发送，控制器中未保存的参数可能已被改动。</source>
        <translation>The save command was not sent; parameters not saved in the controller may have been changed.</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>，工程 %1</source>
        <translation>, project %1</translation>
    </message>
    <message>
        <source>，第 %1 段</source>
        <translation>, segment %1</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>The port was closed</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>，%1 个应答与所发命令不符</source>
        <translation>, %1 replies did not match their command</translation>
    </message>
    <message>
        <source>。</source>
        <translation>. </translation>
    </message>
    <message>
        <source>控制器已与文件一致</source>
        <translation>the controller already holds the file</translation>
    </message>
    <message>
        <source>完成，已校验</source>
        <translation>done, verified</translation>
    </message>
    <message>
        <source>完成，未校验</source>
        <translation>done, not verified</translation>
    </message>
    <message>
        <source>已保存，校验被取消</source>
        <translation>saved, verify cancelled</translation>
    </message>
    <message>
        <source>未完成：控制器的应答与所发命令不符，且未经校验</source>
        <translation>not done: the controller&apos;s replies did not match the commands, and nothing was verified</translation>
    </message>
    <message>
        <source>工程 %1</source>
        <translation>Project %1</translation>
    </message>
    <message>
        <source> 第 %1 段</source>
        <translation>, segment %1</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 %2：文件中 %3，控制器中 %4</source>
        <translation>%1 %2: file %3, controller %4</translation>
    </message>
    <message>
        <source>%1 %2 = %3</source>
        <translation>%1 %2 = %3</translation>
    </message>
    <message>
        <source>备份中只有 %1 个工程：%2</source>
        <translation>The backup holds only %1 projects: %2</translation>
    </message>
    <message>
        <source>已写入并保存：%1</source>
        <translation>written and saved: %1</translation>
    </message>
    <message>
        <source>停在：%1（未保存）</source>
        <translation>stopped in: %1 (not saved)</translation>
    </message>
    <message>
        <source>未写入：%1</source>
        <translation>not written: %1</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>停在命令“%1”</source>
        <translation>Stopped at the command “%1”</translation>
    </message>
    <message>
        <source>…另有 %1 处</source>
        <translation>…and %1 more</translation>
    </message>
    <message>
        <source> 工程参数保存命令未发送。</source>
        <translation> The save command was not sent.</translation>
    </message>
    <message>
        <source>已读取工程 %1</source>
        <translation>Read project %1</translation>
    </message>
    <message>
        <source>控制器中的工程 %1 已与工程表一致，未发送改动</source>
        <translation>The controller already holds project %1 as the sheet shows it; no changes sent</translation>
    </message>
    <message>
        <source>已写入工程 %1 的改动并校验</source>
        <translation>Wrote the changes of project %1 and verified them</translation>
    </message>
    <message>
        <source>已写入工程 %1 的改动</source>
        <translation>Wrote the changes of project %1</translation>
    </message>
    <message>
        <source>已写入工程 %1 并校验</source>
        <translation>Wrote project %1 and verified it</translation>
    </message>
    <message>
        <source>已写入工程 %1</source>
        <translation>Wrote project %1</translation>
    </message>
    <message>
        <source>工程 %1 已校验，控制器与工程表一致</source>
        <translation>Project %1 verified: the controller holds what the sheet shows</translation>
    </message>
    <message>
        <source>已备份 %1 个工程到 %2</source>
        <translation>Backed up %1 projects to %2</translation>
    </message>
    <message>
        <source>已恢复工程 %1 并校验</source>
        <translation>Restored projects %1 and verified them</translation>
    </message>
    <message>
        <source>已恢复工程 %1</source>
        <translation>Restored projects %1</translation>
    </message>
    <message>
        <source>。以下参数超出窗口的范围，已按原样备份：%1</source>
        <translation>. These values are outside the window&apos;s limits and were backed up as they are: %1</translation>
    </message>
    <message numerus="yes">
        <source>发现 %n 处不同</source>
        <translation>
            <numerusform>%n difference found</numerusform>
            <numerusform>%n differences found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已写入工程 %1，校验发现 %n 处不同：</source>
        <translation>
            <numerusform>Wrote project %1; the verify found %n difference: </numerusform>
            <numerusform>Wrote project %1; the verify found %n differences: </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已恢复工程 %1，校验发现 %n 处不同：</source>
        <translation>
            <numerusform>Restored projects %1; the verify found %n difference: </numerusform>
            <numerusform>Restored projects %1; the verify found %n differences: </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>工程 %1 与控制器有 %n 处不同：</source>
        <translation>
            <numerusform>Project %1 differs from the controller in %n place: </numerusform>
            <numerusform>Project %1 differs from the controller in %n places: </numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WholeProject</name>
    <message>
        <source>%1 不能打开：%2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>打开工程文件</source>
        <translation>Open Project File</translation>
    </message>
    <message>
        <source>请先打开工程文件或读取整个工程</source>
        <translation>Open a project file or read a whole project first</translation>
    </message>
    <message>
        <source>读取工程 %1</source>
        <translation>Read project %1</translation>
    </message>
    <message>
        <source>只写入工程 %1 有改动的参数</source>
        <translation>Write the changed parameters of project %1</translation>
    </message>
    <message>
        <source>写入工程 %1</source>
        <translation>Write project %1</translation>
    </message>
    <message>
        <source>校验工程 %1</source>
        <translation>Verify project %1</translation>
    </message>
    <message>
        <source>备份控制器全部工程</source>
        <translation>Back Up All Controller Projects</translation>
    </message>
    <message>
        <source>确定用备份 %1 中的 %2 个工程覆盖控制器中的工程吗？</source>
        <translation>Overwrite the controller&apos;s projects with the %2 projects in backup %1?</translation>
    </message>
    <message>
        <source>从备份恢复</source>
        <translation>Restore from Backup</translation>
    </message>
    <message>
        <source>以下参数超出窗口的范围，将按备份原样写回：</source>
        <translation>These values are outside the window&apos;s limits and will be written back as the backup holds them:</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>从控制器读取(&amp;R)…</source>
        <translation>&amp;Read from Controller…</translation>
    </message>
    <message>
        <source>写入控制器(&amp;W)</source>
        <translation>&amp;Write to Controller</translation>
    </message>
    <message>
        <source>只写入改动(&amp;C)</source>
        <translation>Write &amp;Changes Only</translation>
    </message>
    <message>
        <source>校验(&amp;V)</source>
        <translation>&amp;Verify</translation>
    </message>
    <message>
        <source>从控制器读取</source>
        <translation>Read from Controller</translation>
    </message>
    <message>
        <source>读取哪个工程（%1–%2）：</source>
        <translation>Project to read (%1–%2):</translation>
    </message>
    <message>
        <source>读取工程 %1 将替换工程表中的内容。</source>
        <translation>Reading project %1 replaces what the sheet holds.</translation>
    </message>
    <message>
        <source>第 %1/%2 个工程：%3</source>
        <translation>Project %1 of %2: %3</translation>
    </message>
    <message>
        <source>工程 %1 第 %2 段：%3</source>
        <translation>Project %1, segment %2: %3</translation>
    </message>
    <message>
        <source>工程 %1：%2</source>
        <translation>Project %1: %2</translation>
    </message>
    <message>
        <source>备份控制器全部工程(&amp;B)…</source>
        <translation>&amp;Back Up All Controller Projects…</translation>
    </message>
    <message>
        <source>从备份恢复(&amp;E)…</source>
        <translation>R&amp;estore from Backup…</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>这是中断的备份中保存下来的部分：只恢复其中的工程，控制器的其他工程不变。</source>
        <translation>This is the part kept of an interrupted backup: only its projects are restored, the controller&apos;s other projects stay as they are.</translation>
    </message>
    <message>
        <source>备份在读完 %1 个工程后中断。把已读的工程保存为部分备份 %2 吗？</source>
        <translation>The backup was interrupted after %1 projects. Save the projects read as the partial backup %2?</translation>
    </message>
    <message>
        <source>已将 %1 个工程保存为部分备份 %2</source>
        <translation>%1 projects saved as the partial backup %2</translation>
    </message>
</context>
<context>
    <name>stepper::ui::MainWindow</name>
    <message>
        <source>串口 %1 已打开</source>
        <translation>Port %1 open</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>已发送：%1</source>
        <translation>Sent: %1</translation>
    </message>
    <message>
        <source>确定将工程 %1 的参数清零吗？</source>
        <translation>Clear the parameters of project %1?</translation>
    </message>
    <message>
        <source>确定将全部 %1 个工程的参数清零吗？</source>
        <translation>Clear the parameters of all %1 projects?</translation>
    </message>
    <message>
        <source>正在设定工程 %1</source>
        <translation>Setting up project %1</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>新建工程(&amp;N)</source>
        <translation>&amp;New Project</translation>
    </message>
    <message>
        <source>打开工程文件(&amp;O)…</source>
        <translation>&amp;Open Project File…</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>另存为(&amp;A)…</source>
        <translation>Save &amp;As…</translation>
    </message>
    <message>
        <source>最近打开的文件(&amp;R)</source>
        <translation>&amp;Recent Files</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>控制器(&amp;C)</source>
        <translation>&amp;Controller</translation>
    </message>
    <message>
        <source>启动本工程运行(&amp;S)</source>
        <translation>R&amp;un Project</translation>
    </message>
    <message>
        <source>停止本工程运行(&amp;T)</source>
        <translation>S&amp;top Project</translation>
    </message>
    <message>
        <source>查看(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>工程表(&amp;P)</source>
        <translation>&amp;Project Sheet</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>数码管控制器-RS232设定软件 %1

Qt %2

工程文件保存在：%3</source>
        <translation>LED-Digit Controller - RS-232 Setup %1

Qt %2

Project files are kept in: %3</translation>
    </message>
    <message>
        <source>段号必须在前面设定的段数范围内！</source>
        <translation>The segment number must be within the segment count set above!</translation>
    </message>
    <message>
        <source>本机没有可以查找的串口</source>
        <translation>This machine has no serial port to search</translation>
    </message>
    <message>
        <source>正在查找控制器（%1 个串口）…</source>
        <translation>Looking for the controller (%1 ports)…</translation>
    </message>
    <message>
        <source>找到控制器：%1</source>
        <translation>Controller found: %1</translation>
    </message>
    <message>
        <source>没有找到控制器。</source>
        <translation>No controller found.</translation>
    </message>
    <message>
        <source>找到 %1 个控制器，请在串口号中选定一个：</source>
        <translation>%1 controllers found; choose one as the port:</translation>
    </message>
    <message>
        <source>查找控制器(&amp;F)</source>
        <translation>&amp;Find Controller</translation>
    </message>
    <message>
        <source>通信监视(&amp;M)</source>
        <translation>Traffic &amp;Monitor</translation>
    </message>
    <message>
        <source>语言(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>生产工位(&amp;P)…</source>
        <translation>&amp;Production station…</translation>
    </message>
    <message>
        <source>生产记录(&amp;R)</source>
        <translation>Production &amp;records</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>在 %1 找到控制器。现在打开这个串口吗？</source>
        <translation>Controller found on %1. Open this port now?</translation>
    </message>
    <message>
        <source>主窗口</source>
        <translation>Main window</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>stepper::ui::RecordsModel</name>
    <message>
        <source>生产</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>全部清除</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>返工</source>
        <translation>Rework</translation>
    </message>
</context>
<context>
    <name>stepper::ui::RecordsSetting</name>
    <message>
        <source>生产记录的位置</source>
        <translation>Where Records Go</translation>
    </message>
    <message>
        <source>本机的记录文件，或整条产线共用的 PostgreSQL 数据库：postgresql://用户@主机:端口/数据库。留空为默认的记录文件。</source>
        <translation>This machine&apos;s records file, or the PostgreSQL database a whole line shares: postgresql://user@host:port/database. Leave empty for the default records file.</translation>
    </message>
    <message>
        <source>选择文件…</source>
        <translation>Choose File…</translation>
    </message>
    <message>
        <source>只用于本次运行，不保存；也可用 PGPASSWORD 或 ~/.pgpass</source>
        <translation>Used while the program runs, never saved; PGPASSWORD or ~/.pgpass work too</translation>
    </message>
    <message>
        <source>位置：</source>
        <translation>Place:</translation>
    </message>
    <message>
        <source>服务器密码：</source>
        <translation>Server password:</translation>
    </message>
    <message>
        <source>生产记录文件</source>
        <translation>Records File</translation>
    </message>
    <message>
        <source>记录文件 (*.sqlite);;所有文件 (*)</source>
        <translation>Records files (*.sqlite);;All files (*)</translation>
    </message>
    <message>
        <source>共享生产记录：</source>
        <translation>Shared records:</translation>
    </message>
    <message>
        <source>生产记录：</source>
        <translation>Production records:</translation>
    </message>
    <message>
        <source>共享生产记录：%1</source>
        <translation>Shared records: %1</translation>
    </message>
    <message>
        <source>生产记录：%1</source>
        <translation>Production records: %1</translation>
    </message>
</context>
<context>
    <name>stepper::ui::RecordsWindow</name>
    <message>
        <source>生产记录</source>
        <translation>Production records</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>Until</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>工位：</source>
        <translation>Station:</translation>
    </message>
    <message>
        <source>结果：</source>
        <translation>Result:</translation>
    </message>
    <message>
        <source>导出 CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>恢复到控制器…</source>
        <translation>Restore to controller…</translation>
    </message>
    <message>
        <source>正在恢复记录 %1：%2 / %3</source>
        <translation>Restoring record %1: %2 / %3</translation>
    </message>
    <message>
        <source>恢复到控制器</source>
        <translation>Restore to controller</translation>
    </message>
    <message>
        <source>控制器所在的串口：</source>
        <translation>The controller&apos;s port:</translation>
    </message>
    <message>
        <source>%1 条记录</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>无法导出：%1</source>
        <translation>Could not export: %1</translation>
    </message>
    <message>
        <source>已导出 %1 条记录到 %2</source>
        <translation>Exported %1 records to %2</translation>
    </message>
    <message>
        <source>导出生产记录</source>
        <translation>Export production records</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>请先选择一条记录。</source>
        <translation>Select a record first.</translation>
    </message>
    <message>
        <source>这条记录没有控制器的内容，无法恢复。</source>
        <translation>This record holds no controller content; it cannot be restored.</translation>
    </message>
    <message>
        <source>这条记录的内容无法读取：%1</source>
        <translation>This record&apos;s content cannot be read: %1</translation>
    </message>
    <message>
        <source>“%1”不是串口号</source>
        <translation>&quot;%1&quot; is not a port</translation>
    </message>
    <message>
        <source>正在恢复记录 %1…</source>
        <translation>Restoring record %1…</translation>
    </message>
    <message>
        <source>已将记录 %1 恢复到 %2，读回一致。</source>
        <translation>Record %1 restored to %2; the read-back matches.</translation>
    </message>
    <message>
        <source>记录 %1 没有恢复到 %2：%3</source>
        <translation>Record %1 was not restored to %2: %3</translation>
    </message>
    <message>
        <source>更改…</source>
        <translation>Change…</translation>
    </message>
    <message>
        <source>正在查询…</source>
        <translation>Querying…</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Figures</translation>
    </message>
    <message>
        <source>%1 起的一小时</source>
        <translation>the hour from %1</translation>
    </message>
    <message>
        <source>统计中的 %1：%2 条记录</source>
        <translation>%1 in the figures: %2 records</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>本次运行中写入和恢复的记录所记的操作员：</source>
        <translation>Operator named in the records of this run&apos;s writes and restores:</translation>
    </message>
    <message>
        <source>操作员：%1</source>
        <translation>Operator: %1</translation>
    </message>
</context>
<context>
    <name>stepper::ui::StationTile</name>
    <message>
        <source>扫描或输入序列号，按回车确认</source>
        <translation>Scan or type the serial number, then Enter</translation>
    </message>
    <message>
        <source>请取下控制器</source>
        <translation>Take the controller off</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>上一台：%1，%2 结束，用时 %3 秒</source>
        <translation>Last unit: %1, ended %2, took %3 s</translation>
    </message>
    <message>
        <source>，序列号 %1</source>
        <translation>, serial number %1</translation>
    </message>
    <message>
        <source>请输入序列号</source>
        <translation>Serial number, please</translation>
    </message>
    <message>
        <source>记录未保存</source>
        <translation>Record not kept</translation>
    </message>
    <message>
        <source>不合格：%1</source>
        <translation>Failed: %1</translation>
    </message>
</context>
<context>
    <name>stepper::ui::StationWindow</name>
    <message>
        <source>生产工位</source>
        <translation>Production station</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>选择文件…</source>
        <translation>Choose file…</translation>
    </message>
    <message>
        <source>（未选择）</source>
        <translation>(none chosen)</translation>
    </message>
    <message>
        <source>写入的文件：</source>
        <translation>File to write:</translation>
    </message>
    <message>
        <source>其他串口，如 /dev/ttyUSB0</source>
        <translation>Another port, e.g. /dev/ttyUSB0</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>串口：</source>
        <translation>Ports:</translation>
    </message>
    <message>
        <source>工位：</source>
        <translation>Station:</translation>
    </message>
    <message>
        <source>操作员：</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>每台输入序列号（可用扫码枪）</source>
        <translation>Ask each unit&apos;s serial number (a barcode scanner works)</translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>“%1”不是串口号</source>
        <translation>&quot;%1&quot; is not a port</translation>
    </message>
    <message>
        <source>备份，%1 个工程</source>
        <translation>backup, %1 projects</translation>
    </message>
    <message>
        <source>工程 %1</source>
        <translation>project %1</translation>
    </message>
    <message>
        <source>选择要写入的工程文件或备份文件</source>
        <translation>Choose the project or backup file to write</translation>
    </message>
    <message>
        <source>工程文件或备份文件 (*.json);;所有文件 (*)</source>
        <translation>Project or backup files (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>请先选择要写入的工程文件或备份文件。</source>
        <translation>Choose the project or backup file to write first.</translation>
    </message>
    <message>
        <source>请至少选择一个串口。</source>
        <translation>Choose at least one port.</translation>
    </message>
    <message>
        <source>无法开始：生产记录不能写入。
%1</source>
        <translation>Cannot start: the records cannot be written.
%1</translation>
    </message>
    <message>
        <source>生产工位正在运行。停止并关闭吗？
正在写入的控制器将中止，记为已取消。</source>
        <translation>The production station is running. Stop it and close?
A controller being written is cancelled and recorded so.</translation>
    </message>
    <message>
        <source>更改…</source>
        <translation>Change…</translation>
    </message>
    <message>
        <source>记录待上传：%1</source>
        <translation>Records waiting to be sent: %1</translation>
    </message>
    <message>
        <source>上传未成功，%1 秒后再试：%2</source>
        <translation>Sending failed, trying again in %1 s: %2</translation>
    </message>
    <message>
        <source>返工工位（已合格的序列号可再次写入，记为返工）</source>
        <translation>Rework station (a serial number that passed may be written again, recorded as a rework)</translation>
    </message>
    <message>
        <source>&#x3000;&#x3000;记录未保存 %1 台</source>
        <translation>    Records not kept: %1</translation>
    </message>
    <message>
        <source>合格 %1&#x3000;&#x3000;不合格 %2&#x3000;&#x3000;合计 %3</source>
        <translation>Passed %1    Failed %2    Total %3</translation>
    </message>
    <message>
        <source>&#x3000;&#x3000;每小时件数：满 %1 台后计算</source>
        <translation>    Units an hour: counted after %1 units</translation>
    </message>
    <message>
        <source>&#x3000;&#x3000;每小时 %1 台（按最近 %2 台计）</source>
        <translation>    %1 units an hour (from the last %2 units)</translation>
    </message>
    <message>
        <source>&#x3000;&#x3000;最近一小时 %1 台</source>
        <translation>    %1 units in the last hour</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>stepper::ui::StatsView</name>
    <message>
        <source>时段：</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>本班</source>
        <translation>This shift</translation>
    </message>
    <message>
        <source>上一班</source>
        <translation>The shift before</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>最近 7 天</source>
        <translation>The last 7 days</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Dates</translation>
    </message>
    <message>
        <source>工位：</source>
        <translation>Station:</translation>
    </message>
    <message>
        <source>操作员：</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>文件：</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>班次：</source>
        <translation>Shifts:</translation>
    </message>
    <message>
        <source>本产线的班次，本地时间，例如 08:00-16:00,16:00-24:00,00:00-08:00；一个班可以跨过午夜（22:00-06:00）</source>
        <translation>The line&apos;s shifts, in local time, e.g. 08:00-16:00,16:00-24:00,00:00-08:00; a shift may cross midnight (22:00-06:00)</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>正在统计…</source>
        <translation>Computing the figures…</translation>
    </message>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>导出报告…</source>
        <translation>Export report…</translation>
    </message>
    <message>
        <source>无法导出报告：%1</source>
        <translation>Cannot export the report: %1</translation>
    </message>
    <message>
        <source>已导出报告到 %1</source>
        <translation>Report exported to %1</translation>
    </message>
    <message>
        <source>导出报告</source>
        <translation>Export the report</translation>
    </message>
    <message>
        <source>HTML 文件 (*.html)</source>
        <translation>HTML files (*.html)</translation>
    </message>
</context>
<context>
    <name>stepper::ui::TrafficMonitor</name>
    <message>
        <source>通信监视</source>
        <translation>Traffic Monitor</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save As…</translation>
    </message>
    <message>
        <source>只保留最近的 %1 行</source>
        <translation>Only the latest %1 lines are kept</translation>
    </message>
    <message numerus="yes">
        <source>共 %n 行</source>
        <translation>
            <numerusform>%n line</numerusform>
            <numerusform>%n lines</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，暂停时丢弃 %n 行</source>
        <translation>
            <numerusform>, %n dropped while paused</numerusform>
            <numerusform>, %n dropped while paused</numerusform>
        </translation>
    </message>
    <message>
        <source>（已暂停）</source>
        <translation> (paused)</translation>
    </message>
    <message>
        <source>通信记录</source>
        <translation>traffic</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>无法保存到 %1：%2</source>
        <translation>Could not save to %1: %2</translation>
    </message>
</context>
</TS>
