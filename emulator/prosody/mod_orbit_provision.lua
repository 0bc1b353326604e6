-- Loaded on the school's group service (a MUC component). Applies what the
-- school server hands over in its provisioning file (accounts, family groups
-- with their members, buddy lists), then deletes the file and leaves
-- "<file>.done" (accounts listed under "removed" are deleted); answers a member's question "which groups am I in?".
local json = require "util.json";
local lfs = require "lfs";
local jid_bare = require "util.jid".bare;
local jid_split = require "util.jid".split;
local usermanager = require "core.usermanager";
local rostermanager = require "core.rostermanager";
local st = require "util.stanza";

local muc = module:depends("muc");
local provision_file = module:get_option_string("orbit_provision_file");
local user_host = module.host:gsub("^[^.]+%.", "");
local xmlns_groups = "urn:orbitcampus:im:groups";

local function apply_accounts(accounts)
	for _, account in ipairs(accounts or {}) do
		if usermanager.user_exists(account.name, user_host) then
			usermanager.set_password(account.name, account.password, user_host);
		else
			usermanager.create_user(account.name, account.password, user_host);
		end
	end
end

local function remove_accounts(names)
	for _, name in ipairs(names or {}) do
		if usermanager.user_exists(name, user_host) then
			usermanager.delete_user(name, user_host);
		end
	end
end

local function apply_rosters(rosters)
	for owner, contacts in pairs(rosters or {}) do
		local roster = rostermanager.load_roster(owner, user_host);
		if roster then
			local changed = false;
			for _, contact in ipairs(contacts) do
				local contact_jid = contact .. "@" .. user_host;
				if not roster[contact_jid] then
					roster[contact_jid] = { subscription = "both", groups = {} };
					changed = true;
				end
			end
			if changed then rostermanager.save_roster(owner, user_host, roster); end
		end
	end
end

local function apply_groups(groups)
	for _, group in ipairs(groups or {}) do
		local room_jid = group.id .. "@" .. module.host;
		local room = muc.get_room_from_jid(room_jid) or muc.create_room(room_jid);
		if room then
			room:set_persistent(true);
			room:set_members_only(true);
			room:set_whois("anyone");
			room:set_public(false);
			if group.name then room:set_name(group.name); end
			local wanted = {};
			for _, member in ipairs(group.members or {}) do
				wanted[member .. "@" .. user_host] = member;
			end
			for member_jid, nick in pairs(wanted) do
				local affiliation = (group.owner == nick) and "owner" or "member";
				-- The reserved nickname is the account name: nobody else may speak under it.
				room:set_affiliation(true, member_jid, affiliation, nil, { reserved_nickname = nick });
			end
			for member_jid in room:each_affiliation("member") do
				if not wanted[member_jid] then room:set_affiliation(true, member_jid, "none"); end
			end
			room:save(true);
		end
	end
end

local function apply_file()
	if not provision_file or not lfs.attributes(provision_file) then return; end
	local handle = io.open(provision_file, "r");
	if not handle then return; end
	local text = handle:read("*a");
	handle:close();
	local data = json.decode(text);
	os.remove(provision_file);
	if type(data) ~= "table" then
		module:log("warn", "Unreadable provisioning file");
		return;
	end
	apply_accounts(data.accounts);
	remove_accounts(data.removed);
	apply_rosters(data.rosters);
	apply_groups(data.groups);
	local done = io.open(provision_file .. ".done", "w");
	if done then done:write(tostring(data.serial or "")); done:close(); end
end

module:add_timer(0.2, function ()
	local ok, err = pcall(apply_file);
	if not ok then module:log("error", "Provisioning failed: %s", err); end
	return 0.2;
end);

-- <iq type="get" to="conference.host"><query xmlns="urn:orbitcampus:im:groups"/></iq>
module:hook("iq-get/host/" .. xmlns_groups .. ":query", function (event)
	local origin, stanza = event.origin, event.stanza;
	local actor = jid_bare(stanza.attr.from);
	local reply = st.reply(stanza):tag("query", { xmlns = xmlns_groups });
	for room in muc.all_rooms() do
		local affiliation = room:get_affiliation(actor);
		if affiliation == "owner" or affiliation == "admin" or affiliation == "member" then
			local node = jid_split(room.jid);
			reply:tag("group", { id = node, name = room:get_name(), affiliation = affiliation }):up();
		end
	end
	origin.send(reply);
	return true;
end);
